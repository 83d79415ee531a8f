// qzpack-render: the qzpack commands that need the renderer (an offscreen
// OpenGL ES context), in a program of their own so that qzpack links no GL.
// qzpack runs it; its messages carry qzpack's name. The commands register
// themselves in the table.
#include "engine/CommandLine.h"

int main(int argc, char** argv) {
  engine::CommandTable& table = engine::CommandTable::Of("qzpack");
  return table.Main(argc, argv, "qzpack-render: the qzpack commands that draw through the renderer (run by qzpack).");
}
