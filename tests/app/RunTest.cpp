#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using qz::QZResourceManager;

std::string Md5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }

// The scripts of a tiny game: Start and Update leave files behind, and the
// fifth update quits, so that the run ends by itself.
const std::string kGame = R"(
Game = {}
local updates = 0
function Game.Start() QZResourceManager.WriteText("started.txt", "yes") end
function Game.Update()
  updates = updates + 1
  if updates == 5 then
    QZResourceManager.WriteText("updates.txt", tostring(updates))
    Engine.Application.Quit()
  end
end
)";
const std::string kNetwork = R"(
Network = {}
function Network.Start() QZResourceManager.WriteText("network.txt", "up") end
)";

// qzclient run against a loopback update server whose files live below
// serverRoot/vud/.
class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(server_.path() / "vud");
    http_.ServeFolder(server_.path() / "vud", "/vud/");
  }

  void ServerFile(const std::string& name, const std::string& content) {
    auto path = server_.path() / "vud" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
  }
  void PublishGame(const std::string& version, const std::string& game = kGame,
                   const std::string& network = kNetwork) {
    ServerFile("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":")" + version + R"("}])");
    ServerFile(version + "/LuaScripts/Lua/Logic/Game.lua", game);
    ServerFile(version + "/LuaScripts/Lua/Logic/Network.lua", network);
    ServerFile(version + "/LuaScripts/LuaScripts.dat",
               "Lua/Logic/Game.lua|" + Md5(game) + "\nLua/Logic/Network.lua|" + Md5(network) + "\n");
  }

  // Runs the client (real clock, 20 s at most unless extra says otherwise)
  // against server; returns the exit status, with standard error in err_.
  int RunClient(const std::string& extra, const std::string& server) {
    const auto errPath = status_.path() / "stderr.txt";
    std::string command = (testsupport::BinDir() / "qzclient").string() + " run --server " + server + " --data " +
                          data_.path().string() + " --status " + statusPath().string() + " " + extra +
                          (extra.find("--timeout") == std::string::npos ? " --timeout 20" : "") + " 2>" +
                          errPath.string();
    int status = std::system(command.c_str());
    err_ = testsupport::ReadFile(errPath);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  int RunClient(const std::string& extra) { return RunClient(extra, http_.Url("/vud/")); }
  // The last line on standard error.
  std::string LastErrorLine() const {
    std::string text = err_;
    while (!text.empty() && text.back() == '\n') text.pop_back();
    return text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  }
  std::filesystem::path statusPath() const { return status_.path() / "status.json"; }
  nlohmann::json Status() const {
    std::ifstream in(statusPath());
    return nlohmann::json::parse(in);
  }

  testsupport::TempDir server_, data_, status_;
  testsupport::LoopbackServer http_;
  std::string err_;
};

TEST_F(RunTest, BootsToTheGameLoop) {
  PublishGame("9");
  ASSERT_EQ(RunClient(""), 0);
  auto status = Status();
  EXPECT_EQ(status["bootState"], "Complete");
  EXPECT_EQ(status["resourceState"], "Normal");
  EXPECT_EQ(status["initialized"], true);
  EXPECT_EQ(status["luaInitialized"], true);
  EXPECT_EQ(status["resourceVersion"], "9");
  EXPECT_EQ(status["quit"], true);
  EXPECT_EQ(status["message"]["visible"], false);
  // As the frame left it: the boot's loading is done.
  EXPECT_EQ(status["loading"]["visible"], false);
  EXPECT_EQ(status["loading"]["progress"], 1.0);
  EXPECT_EQ(testsupport::ReadFile(data_ / "Lua/Logic/Game.lua"), kGame);
  EXPECT_EQ(testsupport::ReadFile(data_ / "started.txt"), "\xEF\xBB\xBFyes");
  EXPECT_EQ(testsupport::ReadFile(data_ / "network.txt"), "\xEF\xBB\xBFup");
  EXPECT_EQ(testsupport::ReadFile(data_ / "updates.txt"), "\xEF\xBB\xBF" "5");
}

TEST_F(RunTest, InfoLevelEndsWithASummaryAndNoProgressBarWithoutATerminal) {
  PublishGame("9");
  ASSERT_EQ(RunClient("--log-level info"), 0) << err_;
  // The list's three lines (two scripts and the empty last line) are checked.
  EXPECT_EQ(LastErrorLine().rfind("qzclient: resource version 9; scripts: 3 checked, 2 fetched, 0 failed; ", 0), 0u)
      << err_;
  EXPECT_NE(LastErrorLine().find(" frames in "), std::string::npos) << err_;
  EXPECT_EQ(err_.find('\r'), std::string::npos) << "a progress bar without a terminal";
  // A second run finds its scripts in place and fetches none.
  ASSERT_EQ(RunClient("--log-level info"), 0) << err_;
  EXPECT_NE(LastErrorLine().find("scripts: 3 checked, 0 fetched, 0 failed"), std::string::npos) << err_;
  // At the default level, a good run writes nothing.
  ASSERT_EQ(RunClient(""), 0);
  EXPECT_EQ(err_, "");
}

// On a terminal, a long update draws a one-line bar of files and bytes, and
// clears it at the end.
TEST_F(RunTest, ATerminalShowsAProgressBarOfLongUpdates) {
  if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "no script(1) to give the run a terminal";
  PublishGame("9");
  http_.Delay("/vud/9/LuaScripts/Lua/Logic/Game.lua", std::chrono::milliseconds(800));
  const auto output = status_.path() / "terminal.txt";
  const std::string run = (testsupport::BinDir() / "qzclient").string() + " run --server " + http_.Url("/vud/") +
                          " --data " + data_.path().string() + " --timeout 20";
  const std::string command = "script -qec '" + run + "' /dev/null >" + output.string() + " 2>&1";
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string shown = testsupport::ReadFile(output);
  EXPECT_NE(shown.find("\r\033[K["), std::string::npos) << shown;
  EXPECT_NE(shown.find(" files, "), std::string::npos) << shown;
  EXPECT_NE(shown.rfind("\r\033[K"), std::string::npos);
}

TEST_F(RunTest, SimulatedClockBootsToo) {
  PublishGame("9");
  ASSERT_EQ(RunClient("--clock sim"), 0);
  EXPECT_EQ(Status()["bootState"], "Complete");
  EXPECT_EQ(Status()["quit"], true);
}

TEST_F(RunTest, FailuresOnTheWayShowTheirMessageAndEndWithThree) {
  struct Case {
    const char* name;
    std::string extra;
    std::string versions, downloads;  // empty: missing on the server
    bool publishGame;
    std::string message, bootState;
    bool quit;
    std::vector<std::string> opened;
    std::string reason;  // in the last line on standard error
  };
  const std::string store = "https://store.example/qz";
  const Case cases[] = {
      {"offline", "--offline", "", "", true, QZResourceManager::ERRORTEXT_NETWORK, "ResourceInitializing", true, {},
       "fatal message: the internet is not reachable"},
      {"listing missing", "", "", "", false, QZResourceManager::ERRORTEXT_CONTENT_FTP, "ResourceInitializing", true, {},
       "fatal message: the update server's version listing could not be fetched or read: " + http_.Url("/vud/") +
           "ResourcePath_ANDROID.dat?"},
      {"unlisted version", "", R"([{"ExeVer":"1.6","DataVer":"1"}])",
       R"([{"Platform":"TW_Android","Url":"https://store.example/qz"}])", false,
       QZResourceManager::ERRORTEXT_CONTENT_BINARY, "ResourceInitializing", false, {store},
       "fatal message: the update server lists no resource version for this application version"},
      {"unlisted version without address", "", "[]", "[]", false, QZResourceManager::ERRORTEXT_APP_URL,
       "ResourceInitializing", true, {}, "and no download address"},
      {"script list missing", "", R"([{"ExeVer":"1.7","DataVer":"4"}])", "", false,
       QZResourceManager::ERRORTEXT_CONTENT_PACK, "GameInitializing", true, {},
       "fatal message: a list of the update server could not be fetched: " + http_.Url("/vud/") +
           "4/LuaScripts/LuaScripts.dat?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(server_.path() / "vud");
    std::filesystem::create_directories(server_.path() / "vud");
    if (c.publishGame) PublishGame("9");
    if (!c.versions.empty()) ServerFile("ResourcePath_ANDROID.dat", c.versions);
    if (!c.downloads.empty()) ServerFile("APP_DownloadPath.dat", c.downloads);
    // The button is pressed, then the run ends (the open-address panel never quits).
    ASSERT_EQ(RunClient(c.extra + " --confirm-after 3"), 3) << err_;
    auto status = Status();
    EXPECT_EQ(status["message"]["text"], c.message);
    EXPECT_EQ(status["message"]["visible"], !c.quit);
    EXPECT_EQ(status["bootState"], c.bootState);
    EXPECT_EQ(status["quit"], c.quit);
    EXPECT_EQ(status["openedUrls"].get<std::vector<std::string>>(), c.opened);
    EXPECT_EQ(status["luaInitialized"], false);
    EXPECT_EQ(LastErrorLine().rfind("qzclient: ", 0), 0u) << err_;
    EXPECT_NE(LastErrorLine().find(c.reason), std::string::npos) << err_;
    EXPECT_EQ(err_.find(c.message), std::string::npos) << "the player's text is not the reason";

    // Headless, with nobody to press the button, the run ends as soon as the message shows.
    ASSERT_EQ(RunClient(c.extra), 3) << err_;
    EXPECT_EQ(Status()["message"]["visible"], true);
    EXPECT_EQ(Status()["quit"], false);
  }
}

TEST_F(RunTest, UnusableServersEndWithThreeAndSayWhy) {
  PublishGame("9");
  testsupport::LoopbackServer https(testsupport::LoopbackServer::Tls::On);
  https.ServeFolder(server_.path() / "vud", "/vud/");
  const int closedPort = [] {
    testsupport::LoopbackServer gone;
    return gone.port();
  }();
  struct Case {
    const char* name;
    std::string server;
    std::string reason;
  };
  const Case cases[] = {
      {"closed port", "http://127.0.0.1:" + std::to_string(closedPort) + "/vud/", "ResourcePath_ANDROID.dat?"},
      {"https without its CA", https.Url("/vud/"), "certificate"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(RunClient("", c.server), 3) << err_;
    EXPECT_NE(LastErrorLine().find("fatal message: the update server's version listing could not be fetched"),
              std::string::npos)
        << err_;
    EXPECT_NE(LastErrorLine().find(c.reason), std::string::npos) << err_;
  }
  EXPECT_EQ(RunClient("--ca-file " + https.caFile().string(), https.Url("/vud/")), 0) << err_;
}

TEST_F(RunTest, ATimeOutEndsWithFourAndNamesTheLastError) {
  const std::string broken = "Game = {\nfunction Game.Start(\n";
  PublishGame("2", broken, "Network = {}\n");
  ASSERT_EQ(RunClient("--timeout 1"), 4) << err_;
  EXPECT_EQ(Status()["bootState"], "Complete");
  EXPECT_NE(LastErrorLine().find("qzclient: --timeout 1 ended the run in boot state Complete; last error: "),
            std::string::npos)
      << err_;
  EXPECT_NE(LastErrorLine().find("Game"), std::string::npos) << err_;
}

// A request that blocks the main thread: the time-out still ends the run, with 4.
TEST_F(RunTest, ATimeOutEndsARunWhoseFrameNeverEnds) {
  PublishGame("9");
  http_.Hold("/vud/ResourcePath_ANDROID.dat");
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(RunClient("--timeout 1"), 4) << err_;
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(15));
  EXPECT_EQ(LastErrorLine().rfind("qzclient: --timeout 1 ended the run", 0), 0u) << err_;
  http_.Release("/vud/ResourcePath_ANDROID.dat");
}

TEST_F(RunTest, FrameLimitEndsARunningGameWithZero) {
  const std::string forever = "Game = {}\nfunction Game.Update() end\n";
  PublishGame("2", forever, "Network = {}\n");
  ASSERT_EQ(RunClient("--clock sim --frames 40"), 0) << err_;
  auto status = Status();
  EXPECT_EQ(status["frames"], 40);
  EXPECT_EQ(status["quit"], false);
  EXPECT_EQ(err_, "");
}

TEST_F(RunTest, ScriptedTapsPressTheConfirmButtonWhereTheScreenShowsIt) {
  // No listing on the server: the message panel waits for its confirm button, which quits.
  // At 2560 x 1440 the 1280 x 720 canvas scales by 2: the button's centre (640, 250) is at (1280, 500).
  struct Case {
    const char* name;
    int x, y;
    bool quit;
  };
  const Case cases[] = {{"on the button", 1280, 500, true}, {"where the button would be unscaled", 640, 250, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string script;
    // The version check runs across frames and takes real time: on the real
    // clock, tap for long enough that the panel is there for some of the taps.
    for (int frame = 20; frame < 140; frame += 10)
      for (const char* type : {"down", "up"})
        script += "{\"frame\": " + std::to_string(frame + (type[0] == 'u')) + ", \"type\": \"" + type +
                  "\", \"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y) + "}\n";
    auto input = status_.path() / "input.jsonl";
    testsupport::WriteFile(input, script);
    // --confirm-after keeps the headless run going past the message, far longer than the taps take;
    // a run that showed a fatal message ends with 3 either way.
    ASSERT_EQ(RunClient("--clock real --frames 150 --confirm-after 5000 --screen 2560x1440 --input " + input.string()), 3);
    EXPECT_EQ(Status()["message"]["text"], QZResourceManager::ERRORTEXT_CONTENT_FTP);
    EXPECT_EQ(Status()["quit"], c.quit);
  }
}

TEST_F(RunTest, BadOptionsAreUsageErrors) {
  EXPECT_EQ(RunClient("--screen 100"), 2);
  EXPECT_EQ(RunClient("--screen 0x100"), 2);
  EXPECT_EQ(RunClient("--clock fast"), 2);
  EXPECT_EQ(RunClient("--frames many"), 2);
  EXPECT_EQ(RunClient("extra-argument"), 2);
  auto input = status_.path() / "bad.jsonl";
  testsupport::WriteFile(input, "{\"frame\": 1, \"type\": \"fly\"}\n");
  EXPECT_EQ(RunClient("--input " + input.string()), 1) << "a bad input file fails the run";
  EXPECT_EQ(RunClient("--input " + (status_.path() / "missing.jsonl").string()), 1);
}

// Without --data, each update server gets its own folder in the user's data folder.
TEST_F(RunTest, TheDefaultDataFolderIsPerUserAndPerServer) {
  PublishGame("9");
  testsupport::TempDir home;
  const std::string server = http_.Url("/vud/");
  const std::string folder = "qzclient/127.0.0.1_" + std::to_string(http_.port());
  const std::string qzclient = (testsupport::BinDir() / "qzclient").string();
  struct Case {
    const char* name;
    std::string environment;
    std::filesystem::path expected;
  };
  const Case cases[] = {
      {"XDG_DATA_HOME", "XDG_DATA_HOME=" + (home / "xdg").string(), home / "xdg" / folder},
      {"HOME", "XDG_DATA_HOME= HOME=" + home.path().string(), home / ".local/share" / folder},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string command = "env " + c.environment + " " + qzclient + " run --server " + server + " --timeout 20 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(testsupport::ReadFile(c.expected / "Lua/Logic/Game.lua"), kGame);
  }
}

// The folder's name comes from the address: its host and its port, or the
// scheme's port.
TEST_F(RunTest, TheDefaultDataFolderIsNamedAfterTheServersHostAndPort) {
  testsupport::TempDir xdg;
  struct Case {
    std::string server, folder;
  };
  const Case cases[] = {
      {"https://CDN.Example.com/vud/", "cdn.example.com_443"},
      {"http://cdn.example.com/game/vud/", "cdn.example.com_80"},
      {"https://user@127.0.0.1:8443/vud/", "127.0.0.1_8443"},
      {"https://[::1]:9443/vud/", "::1_9443"},
      {"file:///srv/tree/vud/", "localhost_0"},
  };
  const std::string qzclient = (testsupport::BinDir() / "qzclient").string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.server);
    // Offline, the run ends at its first message, once the folder is made.
    std::string command = "env XDG_DATA_HOME=" + xdg.path().string() + " " + qzclient + " run --offline --server '" +
                          c.server + "' --timeout 20 2>/dev/null";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
    EXPECT_TRUE(std::filesystem::is_directory(xdg / "qzclient" / c.folder));
  }
}

}  // namespace
