// qzpack-net: the qzpack commands that need the network, in a program of their
// own so that qzpack links no transport. qzpack runs it; its messages carry
// qzpack's name.
#include "Commands.h"
#include "Usage.h"
#include "engine/CommandLine.h"

int main(int argc, char** argv) {
  engine::CommandTable& table = engine::CommandTable::Of("qzpack");
  table.Add(qzpack::WithHelpHint({"upload", "upload a published tree to the FTP server", qzpack::UploadCommand}));
  return table.Main(argc, argv, "qzpack-net: the qzpack commands that need the network (run by qzpack).");
}
