/*
 * Hands the command line to the "qzclient" command table, which commands join through static
 * registrations.
 */
#include "engine/CommandLine.h"

int main(int argc, char** argv) {
  return engine::CommandTable::Of("qzclient").Main(
      argc, argv,
      "qzclient: the native client host of the game. It keeps the downloadable content in step\n"
      "with the update server, runs the game's Lua scripts and serves content for development.");
}
