// qzpack: the content tools. Each command is one file; add a line to the
// table to add one. qzpack links only what its commands use (the format and
// publishing libraries: no Lua, no libcurl); a command that needs more runs
// in a helper program beside it, as "upload" runs in qzpack-net.
#include "Commands.h"
#include "HelperProgram.h"
#include "Usage.h"
#include "engine/CommandLine.h"

namespace {

int InNetworkHelper(const std::string& command, const std::vector<std::string>& args) {
  qzpack::RunInHelper("qzpack-net", command, args);
}

int InSpritesHelper(const std::string& command, const std::vector<std::string>& args) {
  qzpack::RunInHelper("qzpack-sprites", command, args);
}

const engine::Command kCommands[] = {
    {"lz4", "compress or decompress an LZ4 stream", qzpack::Lz4Command},
    {"pack", "create, list or extract a resource pack", qzpack::PackCommand},
    {"bundle", "build or list an engine asset bundle", qzpack::BundleCommand},
    {"publish", "turn a content folder into an update-server tree", qzpack::PublishCommand},
    {"upload", "upload a published tree to the FTP server",
     [](const std::vector<std::string>& args) { return InNetworkHelper("upload", args); }},
    {"jma", "list, create or render JMA character packs",
     [](const std::vector<std::string>& args) { return InSpritesHelper("jma", args); }},
};

}  // namespace

int main(int argc, char** argv) {
  engine::CommandTable& table = engine::CommandTable::Of("qzpack");
  for (const engine::Command& command : kCommands) table.Add(qzpack::WithHelpHint(command));
  return table.Main(
      argc, argv,
      "qzpack: content tools for the game: LZ4 streams, resource packs, asset bundles,\n"
      "publishing a content folder as an update-server tree and uploading it.");
}
