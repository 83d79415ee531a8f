// qzpack-sprites: the qzpack commands that read characters through the sprite
// classes (which bring the client's asset loading with them), in a program of
// their own so that qzpack links no transport. qzpack runs it; its messages
// carry qzpack's name. The commands register themselves in the table.
#include "engine/CommandLine.h"

int main(int argc, char** argv) {
  engine::CommandTable& table = engine::CommandTable::Of("qzpack");
  return table.Main(argc, argv, "qzpack-sprites: the qzpack commands for character packs (run by qzpack).");
}
