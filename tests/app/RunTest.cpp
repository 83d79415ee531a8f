#include <gtest/gtest.h>

#include <sys/wait.h>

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
  void PublishGame(const std::string& version) {
    ServerFile("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":")" + version + R"("}])");
    ServerFile(version + "/LuaScripts/Lua/Logic/Game.lua", kGame);
    ServerFile(version + "/LuaScripts/Lua/Logic/Network.lua", kNetwork);
    ServerFile(version + "/LuaScripts/LuaScripts.dat",
               "Lua/Logic/Game.lua|" + Md5(kGame) + "\nLua/Logic/Network.lua|" + Md5(kNetwork) + "\n");
  }

  // Runs the client (real clock, 20 s at most); returns the exit status.
  int RunClient(const std::string& extra) {
    std::string command = (testsupport::BinDir() / "qzclient").string() + " run --server " + http_.Url("/vud/") +
                          " --data " + data_.path().string() + " --timeout 20 --status " + statusPath().string() +
                          " " + extra + " 2>" + (data_.path().parent_path() / "stderr.txt").string();
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path statusPath() const { return status_.path() / "status.json"; }
  nlohmann::json Status() const {
    std::ifstream in(statusPath());
    return nlohmann::json::parse(in);
  }

  testsupport::TempDir server_, data_, status_;
  testsupport::LoopbackServer http_;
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
  EXPECT_EQ(status["loading"]["visible"], true);
  EXPECT_EQ(testsupport::ReadFile(data_ / "Lua/Logic/Game.lua"), kGame);
  EXPECT_EQ(testsupport::ReadFile(data_ / "started.txt"), "\xEF\xBB\xBFyes");
  EXPECT_EQ(testsupport::ReadFile(data_ / "network.txt"), "\xEF\xBB\xBFup");
  EXPECT_EQ(testsupport::ReadFile(data_ / "updates.txt"), "\xEF\xBB\xBF" "5");
}

TEST_F(RunTest, SimulatedClockBootsToo) {
  PublishGame("9");
  ASSERT_EQ(RunClient("--clock sim"), 0);
  EXPECT_EQ(Status()["bootState"], "Complete");
  EXPECT_EQ(Status()["quit"], true);
}

TEST_F(RunTest, FailuresOnTheWayShowTheirMessage) {
  struct Case {
    const char* name;
    std::string extra;
    std::string versions, downloads;  // empty: missing on the server
    bool publishGame;
    std::string message, bootState;
    bool quit;
    std::vector<std::string> opened;
  };
  const std::string store = "https://store.example/qz";
  const Case cases[] = {
      {"offline", "--offline", "", "", true, QZResourceManager::ERRORTEXT_NETWORK, "ResourceInitializing", true, {}},
      {"listing missing", "", "", "", false, QZResourceManager::ERRORTEXT_CONTENT_FTP, "ResourceInitializing", true, {}},
      {"unlisted version", "", R"([{"ExeVer":"1.6","DataVer":"1"}])",
       R"([{"Platform":"TW_Android","Url":"https://store.example/qz"}])", false,
       QZResourceManager::ERRORTEXT_CONTENT_BINARY, "ResourceInitializing", false, {store}},
      {"unlisted version without address", "", "[]", "[]", false, QZResourceManager::ERRORTEXT_APP_URL,
       "ResourceInitializing", true, {}},
      {"script list missing", "", R"([{"ExeVer":"1.7","DataVer":"4"}])", "", false,
       QZResourceManager::ERRORTEXT_CONTENT_PACK, "GameInitializing", true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(server_.path() / "vud");
    std::filesystem::create_directories(server_.path() / "vud");
    if (c.publishGame) PublishGame("9");
    if (!c.versions.empty()) ServerFile("ResourcePath_ANDROID.dat", c.versions);
    if (!c.downloads.empty()) ServerFile("APP_DownloadPath.dat", c.downloads);
    // The open-address panel never quits; the frame limit ends that run.
    ASSERT_EQ(RunClient(c.extra + " --confirm-after 3" + (c.quit ? "" : " --frames 60")), 0);
    auto status = Status();
    EXPECT_EQ(status["message"]["text"], c.message);
    EXPECT_EQ(status["message"]["visible"], !c.quit);
    EXPECT_EQ(status["bootState"], c.bootState);
    EXPECT_EQ(status["quit"], c.quit);
    EXPECT_EQ(status["openedUrls"].get<std::vector<std::string>>(), c.opened);
    EXPECT_EQ(status["luaInitialized"], false);
  }
}

TEST_F(RunTest, FrameLimitEndsAWaitingRun) {
  ServerFile("ResourcePath_ANDROID.dat", "[]");  // no address listing: the panel waits for a tap
  ASSERT_EQ(RunClient("--clock sim --frames 10"), 0);
  auto status = Status();
  EXPECT_EQ(status["frames"], 10);
  EXPECT_EQ(status["quit"], false);
  EXPECT_EQ(status["message"]["visible"], true);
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
    for (int frame = 20; frame < 200; frame += 20)
      for (const char* type : {"down", "up"})
        script += "{\"frame\": " + std::to_string(frame + (type[0] == 'u')) + ", \"type\": \"" + type +
                  "\", \"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y) + "}\n";
    auto input = status_.path() / "input.jsonl";
    testsupport::WriteFile(input, script);
    ASSERT_EQ(RunClient("--clock sim --frames 240 --screen 2560x1440 --input " + input.string()), 0);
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

}  // namespace
