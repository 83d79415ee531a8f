/*
 * Boots the Main component against a loopback web server and follows its states frame by frame.
 * SetUp publishes a version list, two Lua scripts and a list of their hashes, then creates the
 * component; stepping the frame loop takes it through the resource check and the Lua start to the
 * running game. The scripts note each call in Game.calls, which Calls reads back through the Lua
 * manager. The facade, the application settings and the resource manager's flags outlast a test,
 * so SetUp puts them back before each one.
 */
#include <gtest/gtest.h>

#include "boot/ClientBindings.h"
#include "boot/Main.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Hash.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"
#include "resources/QZResourceManager.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using qz::Main;
using qz::QZResourceManager;

// Records every call the boot component makes into the scripts.
const std::string kGame = R"(
Game = { calls = {} }
local function note(text) Game.calls[#Game.calls + 1] = text end
function Game.Start() note("Start") end
function Game.Update() note("Update") end
function Game.OnApplicationFocus(focus) note("Focus " .. tostring(focus)) end
function Game.OnApplicationPause(paused) note("Pause " .. tostring(paused)) end
)";
// Network.Start writes into Game.calls, so the Game table must exist by the time it runs.
const std::string kNetwork = "Network = {}\nfunction Network.Start() table.insert(Game.calls, 'Network') end\n";

class MainTest : public ::testing::Test {
 protected:
  // The component is added last, when the paths, the served files and the address are all in
  // place, because the first frames already use them.
  void SetUp() override {
    engine::Facade::Instance().Reset();
    qz::InstallClientBindings();
    engine::Application::SetPersistentDataPath(data_.path());
    engine::Application::ResetQuit();
    engine::Application::SetOffline(false);
    QZResourceManager::luaInitialized = QZResourceManager::initialized = false;
    // The DataVer value names the folder that holds the content, so the files below are served
    // under "2/".
    Serve("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":"2"}])");
    Serve("2/LuaScripts/Lua/Logic/Game.lua", kGame);
    Serve("2/LuaScripts/Lua/Logic/Network.lua", kNetwork);
    // Each line pairs a path with the MD5 of its content. The sums are computed from the served
    // text, so an edit to a script needs no change here.
    Serve("2/LuaScripts/LuaScripts.dat", "Lua/Logic/Game.lua|" + Md5(kGame) + "\nLua/Logic/Network.lua|" +
                                             Md5(kNetwork));
    http_.ServeFolder(server_.path() / "vud", "/vud/");
    qz::RMSGlobal::SetHttpPath(http_.Url("/vud/"));
    engine::GameObject::Create("Main")->AddComponent<Main>();
  }
  static std::string Md5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }
  // Calling it again for the same name replaces the file, which a test can use before it steps the
  // loop.
  void Serve(const std::string& name, const std::string& content) {
    auto path = server_.path() / "vud" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
  }
  // Usable only once Lua has started, since before that there is no Lua manager to fetch. The text
  // is copied into a std::string before the pop, because Lua may collect a string that has left
  // the stack.
  std::string Calls() {
    auto* lua = engine::Facade::Instance().GetManager<qz::LuaManager>("LuaManager");
    lua->luaState()->DoString("joined = table.concat(Game.calls, ',')", "test");
    lua->luaState()->PushDotted("joined");
    std::string text = lua_tostring(lua->luaState()->L(), -1);
    lua_pop(lua->luaState()->L(), 1);
    return text;
  }

  // Members are destroyed in reverse order, so the server goes before the folder it serves, and
  // the loop goes last.
  engine::FrameLoop loop_;
  testsupport::TempDir data_, server_;
  testsupport::LoopbackServer http_;
};

TEST_F(MainTest, AdvancesOneStateAFrameAndTicksTheGameAfterTheStartFrame) {
  EXPECT_EQ(Main::state(), Main::EState::None);
  loop_.SendApplicationFocus(true);  // nothing to forward to yet
  loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::ResourceInitializing);
  // The check waits for the server across frames; the frame after it has
  // accepted the version moves on.
  ASSERT_TRUE(loop_.StepUntil([] { return QZResourceManager::initialized; }, 20));
  EXPECT_EQ(Main::state(), Main::EState::ResourceInitializing);
  loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::LuaInitializing);
  // Lua starting and the game starting are separate states, each reached on a frame of its own.
  loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::GameInitializing);
  ASSERT_TRUE(loop_.StepUntil([] { return Main::state() == Main::EState::Complete; }, 20));
  EXPECT_EQ(Calls(), "Network,Start");  // the start frame does not tick
  loop_.Step();
  loop_.SendApplicationPause(true);
  // One step adds one Update. The focus event sent before Lua existed is absent, so early events
  // are dropped and not kept for later.
  EXPECT_EQ(Calls(), "Network,Start,Update,Pause true");
}

TEST_F(MainTest, RestartRunsTheCheckAgainAndStopsTheTicks) {
  ASSERT_TRUE(loop_.StepUntil([] { return Main::state() == Main::EState::Complete; }, 20));
  Main::Restart();
  loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::ResourceInitializing);
  // The list is still readable and has gained no Update, so the frame after a restart goes to the
  // check and not to the game.
  EXPECT_EQ(Calls(), "Network,Start");
}

TEST_F(MainTest, MissingBootScriptShowsTheContentMessageInsteadOfStartingLua) {
  // The listed hash belongs to another text, so the Network.lua that the server delivers cannot
  // match it.
  Serve("2/LuaScripts/LuaScripts.dat", "Lua/Logic/Game.lua|" + Md5(kGame) + "\nLua/Logic/Network.lua|" + Md5("other"));
  testsupport::LogCapture log;
  ASSERT_TRUE(loop_.StepUntil([] { return QZResourceManager::luaInitialized; }, 20));
  // luaInitialized turns true although a script was refused, so the boot has to notice the gap
  // itself. The extra frames show that it stays put.
  for (int frame = 0; frame < 5; ++frame) loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::GameInitializing);
  EXPECT_EQ(engine::Facade::Instance().GetManager<qz::LuaManager>("LuaManager"), nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "the script update left no Lua/Logic/Network.lua"));
  // With no message panel in the scene, the text meant for the player ends up in the log, where it
  // can be checked.
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "no message panel to show \"" +
                                                        QZResourceManager::ERRORTEXT_CONTENT_PACK + "\""));
}

TEST_F(MainTest, FailedCheckWaitsForGood) {
  // SetUp has just switched offline mode off, so this must come after it and before the first
  // frame.
  engine::Application::SetOffline(true);
  for (int frame = 0; frame < 5; ++frame) loop_.Step();
  EXPECT_EQ(Main::state(), Main::EState::ResourceInitializing);
  EXPECT_FALSE(QZResourceManager::initialized);
  loop_.SendApplicationQuit();  // before Lua: nothing to call, no failure
}

}  // namespace
