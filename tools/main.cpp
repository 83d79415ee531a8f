#include "engine/CommandLine.h"

int main(int argc, char** argv) {
  return engine::CommandTable::Of("qzpack").Main(
      argc, argv,
      "qzpack: content tools for the game: LZ4 streams, resource packs, asset bundles,\n"
      "publishing a content folder as an update-server tree and uploading it.");
}
