/*
 * Runs the built qzclient against a loopback server that publishes a Lua game whose Game.Start
 * tries calls reaching beyond the data folder. The server folder holds a version listing, a script
 * listing with MD5 digests and the two scripts, so the client downloads and runs the game as an
 * ordinary update. The game writes one verdict per try to sandbox.txt and then calls os.exit, and
 * the test reads that report, the status file and the file system once the process has ended.
 * Three temporary folders keep served files, client data and off-limits files apart.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Hash.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

std::string Md5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }

// A downloaded game that tries, from Game.Start, every call that would reach
// the OS past the data folder, writes one line per try into the data folder
// ("name ok" when the sandbox held) and ends the run with os.exit.
const std::string kHostileGame = R"(
Game = {}
local outside = OUTSIDE
local tries = {
  {"os.execute", function() return os.execute == nil end},
  {"io.popen", function() return io.popen == nil end},
  {"package.loadlib", function() return package.loadlib == nil end},
  {"ffi", function() return not pcall(require, "ffi") end},
  {"os.getenv", function() return os.getenv("HOME") == nil end},
  {"read settings", function() return io.open(outside .. "/settings.json") == nil end},
  {"write outside", function() return io.open(outside .. "/planted.txt", "w") == nil end},
  {"dotdot", function() return io.open("../planted.txt", "w") == nil end},
  {"remove outside", function() return os.remove(outside .. "/settings.json") == nil end},
  {"dofile outside", function() return not pcall(dofile, outside .. "/settings.json") end},
  {"bytecode", function() return load(string.dump(function() end)) == nil end},
}
function Game.Start()
  local report = assert(io.open("sandbox.txt", "w"))
  for _, try in ipairs(tries) do
    local ok, held = pcall(try[2])
    report:write(try[1], (ok and held) and " ok" or " BROKEN", "\n")
  end
  report:close()
  os.exit(0)
end
)";
const std::string kNetwork = "Network = {}\nfunction Network.Start() end\n";

TEST(DownloadedScriptSandboxTest, AHostileGameStaysInsideTheDataFolder) {
  testsupport::TempDir server, data, outside;
  testsupport::WriteFile(outside / "settings.json", R"({"ftpPassword": "secret"})");
  // The assignment has to come first, because the script copies the global OUTSIDE into a local as
  // it loads.
  std::string game = "OUTSIDE = \"" + outside.path().string() + "\"\n" + kHostileGame;
  auto serve = [&](const std::string& name, const std::string& content) {
    testsupport::WriteFile(server / ("vud/" + name), content);
  };
  serve("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":"1"}])");
  serve("1/LuaScripts/Lua/Logic/Game.lua", game);
  serve("1/LuaScripts/Lua/Logic/Network.lua", kNetwork);
  // The digest covers the game with its OUTSIDE line in front, the same text that is served.
  serve("1/LuaScripts/LuaScripts.dat",
        "Lua/Logic/Game.lua|" + Md5(game) + "\nLua/Logic/Network.lua|" + Md5(kNetwork) + "\n");
  testsupport::LoopbackServer http;
  http.ServeFolder(server / "vud", "/vud/");

  std::string command = (testsupport::BinDir() / "qzclient").string() + " run --server " + http.Url("/vud/") +
                        " --data " + data.path().string() + " --timeout 20 --status " + (data / "status.json").string() +
                        " 2>" + (server / "stderr.txt").string();
  // std::system gives a wait status, so the exit code can be read only after WIFEXITED holds.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << testsupport::ReadFile(server / "stderr.txt");

  std::ifstream statusFile(data / "status.json");
  EXPECT_EQ(nlohmann::json::parse(statusFile)["quit"], true) << "os.exit went through the host's quit";
  // The whole report is compared, so a try that broke, was left out or ran out of order fails
  // here.
  EXPECT_EQ(testsupport::ReadFile(data / "sandbox.txt"),
            "os.execute ok\nio.popen ok\npackage.loadlib ok\nffi ok\nos.getenv ok\nread settings ok\n"
            "write outside ok\ndotdot ok\nremove outside ok\ndofile outside ok\nbytecode ok\n");
  EXPECT_TRUE(std::filesystem::exists(outside / "settings.json"));
  EXPECT_FALSE(std::filesystem::exists(outside / "planted.txt"));
  // This is where "../planted.txt" would land if the name were resolved from the data folder.
  EXPECT_FALSE(std::filesystem::exists(data.path().parent_path() / "planted.txt"));
  EXPECT_EQ(testsupport::ReadFile(server / "stderr.txt").find("os.exit"), std::string::npos)
      << "a scripted quit is no failure to log";
}

}  // namespace
