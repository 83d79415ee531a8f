/*
 * Checks how the facade ties commands and managers together, and how server events travel from C++
 * to Lua. Commands are registered by type under a message name and run when that name is sent,
 * while managers are components of one framework object, found by name and type. The start-up
 * command builds on both, and its effects are read back from the facade and the engine settings.
 * The Lua tests put small script tables in place of the real handlers and read their logs
 * afterwards. The facade and several flags are process-wide, so tests set or reset what they rely
 * on.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "boot/AppConst.h"
#include "boot/EventCommand.h"
#include "boot/GameManager.h"
#include "boot/ManagerName.h"
#include "boot/NetworkManager.h"
#include "boot/NotiConst.h"
#include "boot/ObjectPoolManager.h"
#include "boot/Protocal.h"
#include "boot/StartUpCommand.h"
#include "compression/DataBuffer.h"
#include "engine/Application.h"
#include "engine/Screen.h"
#include "engine/framework/Facade.h"
#include "lua/LuaManager.h"
#include "lua/LuaTestHost.h"

namespace {

using engine::Facade;
using luatest::LuaTestHost;

// The facade is given only the type, so a test holds no instance to ask. The runs are therefore
// recorded in a static list.
class CountingCommand : public engine::FrameworkCommand {
 public:
  static inline std::vector<std::string> runs;
  void Execute(const engine::Message& message) override { runs.push_back(message.name); }
};

class FacadeTest : public testing::Test {
 protected:
  // The facade and the list of runs outlive a single test. Without the reset, commands or managers
  // of an earlier test would still answer here.
  void SetUp() override {
    Facade::Instance().Reset();
    CountingCommand::runs.clear();
  }
  void TearDown() override { Facade::Instance().Reset(); }
  engine::FrameLoop loop_;
};

TEST_F(FacadeTest, CommandsRunOnceOrAlways) {
  Facade& facade = Facade::Instance();
  facade.RegisterCommand<CountingCommand>("Once", Facade::Runs::Once);
  facade.RegisterCommand<CountingCommand>("Always");
  for (int i = 0; i < 2; ++i) {
    // The first round removes "Once", so two rounds record Once, Always, Always. "Nobody" has no
    // command, and sending it does nothing.
    facade.SendMessageCommand("Once");
    facade.SendMessageCommand("Always");
    facade.SendMessageCommand("Nobody");
  }
  EXPECT_EQ(CountingCommand::runs, (std::vector<std::string>{"Once", "Always", "Always"}));
  EXPECT_FALSE(facade.HasCommand("Once"));
}

TEST_F(FacadeTest, ManagersAreFoundByTheirExactName) {
  Facade& facade = Facade::Instance();
  facade.AddManager<qz::ObjectPoolManager>("TimerManager");
  // The constant's text is "TimeManager", without the r, so it misses the manager added under
  // "TimerManager".
  EXPECT_EQ(facade.GetManager<qz::ObjectPoolManager>(qz::ManagerName::Timer), nullptr);
  EXPECT_NE(facade.GetManager<qz::ObjectPoolManager>("TimerManager"), nullptr);
  EXPECT_EQ(facade.GetManager<qz::GameManager>("TimerManager"), nullptr);  // another type
  facade.RemoveManager("TimerManager");
  EXPECT_EQ(facade.FindManager("TimerManager"), nullptr);
}

TEST_F(FacadeTest, StartUpCreatesTheManagersInOrderOnce) {
  Facade& facade = Facade::Instance();
  // Creating the game manager sets this flag. It starts as false so that the check below proves
  // the start-up did it.
  qz::GameManager::initialize = false;
  facade.RegisterCommand<qz::StartUpCommand>(qz::NotiConst::START_UP, Facade::Runs::Once);
  facade.SendMessageCommand(qz::NotiConst::START_UP);
  // The command was registered to run once, so the second message finds none and adds no second
  // set of managers.
  facade.SendMessageCommand(qz::NotiConst::START_UP);

  auto* lua = facade.GetManager<qz::LuaManager>("LuaManager");
  auto* network = facade.GetManager<qz::NetworkManager>("NetworkManager");
  auto* pool = facade.GetManager<qz::ObjectPoolManager>("ObjectPoolManager");
  auto* game = facade.GetManager<qz::GameManager>("GameManager");
  ASSERT_TRUE(lua && network && pool && game);
  // One framework object carries them, in creation order after its transform.
  const auto& components = facade.ManagerObject()->components();
  // The transform takes index 0 and the four managers follow, which makes five.
  ASSERT_EQ(components.size(), 5u);
  EXPECT_EQ(components[1].get(), lua);
  EXPECT_EQ(components[2].get(), network);
  EXPECT_EQ(components[3].get(), pool);
  EXPECT_EQ(components[4].get(), game);
  EXPECT_TRUE(facade.HasCommand(qz::NotiConst::DISPATCH_MESSAGE));
  EXPECT_EQ(facade.ManagerNames().size(), 4u);
  // The game manager's creation step ran at once.
  EXPECT_TRUE(qz::GameManager::initialize);
  EXPECT_EQ(engine::Application::targetFrameRate(), 30);
  EXPECT_EQ(engine::Screen::sleepTimeout(), engine::Screen::NeverSleep);
}

TEST(EventCommandTest, ForwardsServerEventsAndIgnoresEmptyBodies) {
  LuaTestHost host;
  host.Run(R"(
    events = {}
    EventManager = { OnEvent = function(key, buffer) events[#events + 1] = key .. ':' .. buffer:ReadInt32() end })");
  qz::EventCommand command;
  // The body holds no ServerEvent, so the script's handler must not be called at all.
  command.Execute(engine::Message{"Event", {}, ""});
  EXPECT_EQ(host.Eval("return #events"), "0");

  auto buffer = std::make_shared<qz::DataBuffer>();
  buffer->WriteInt32(99);
  // The bytes go into a new buffer, which the script reads from its start. The event's key 104 and
  // the number 99 then come out as "104:99".
  command.Execute(engine::Message{"Event", qz::ServerEvent{104, std::make_shared<qz::DataBuffer>(buffer->ToBytes())}, ""});
  EXPECT_EQ(host.Eval("return table.concat(events, ',')"), "104:99");
}

TEST(NetworkManagerTest, StartCallsNetworkStartAndEventsReachTheSocketScript) {
  LuaTestHost host;
  host.Run(R"(
    log = {}
    Network = { Start = function(...) log[#log + 1] = 'start/' .. select('#', ...) end,
                OnSocket = function(key, buffer) log[#log + 1] = key .. '/' .. buffer:ReadByte() end })");
  auto* network = Facade::Instance().GetManager<qz::NetworkManager>(qz::ManagerName::Network);
  ASSERT_NE(network, nullptr);
  // The script logs how many arguments it got, so "start/0" shows that Start is called with none.
  network->OnInit();
  network->AddEvent(qz::Protocal::Message, std::make_shared<qz::DataBuffer>(std::vector<std::uint8_t>{5}));
  // AddEvent only queues the event. A step of the frame loop hands it to OnSocket, after Start has
  // been logged.
  host.loop().Step();
  EXPECT_EQ(host.Eval("return table.concat(log, ' ')"), "start/0 104/5");
}

// Scripts and lookups depend on these exact texts and numbers, so a changed spelling fails here
// first.
TEST(AppConstTest, ValuesAndRegistryNames) {
  EXPECT_TRUE(qz::AppConst::DebugMode);
  EXPECT_FALSE(qz::AppConst::UpdateMode);
  EXPECT_FALSE(qz::AppConst::LuaBundleMode);
  EXPECT_STREQ(qz::AppConst::WebUrl, "http://localhost:6688/");
  EXPECT_STREQ(qz::ManagerName::Timer, "TimeManager");
  EXPECT_STREQ(qz::ManagerName::QZResource, "QZResourceManager");
  EXPECT_STREQ(qz::NotiConst::DISPATCH_MESSAGE, "DispatchMessage");
  EXPECT_EQ(qz::Protocal::Internet, 105);
}

}  // namespace
