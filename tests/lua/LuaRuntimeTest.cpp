/*
 * Exercises the Lua runtime inside the test process: finding functions by dotted name and calling
 * them, loading scripts, closing and reopening the state, and running coroutine tasks. Tests start
 * from a LuaTestHost, which boots a new runtime and closes it at the end. Chunks passed to Run
 * define globals, the C++ side calls them through LuaManager, and Eval reads values back as text.
 * A name that cannot be found gives an empty result, while an error inside a called function is
 * thrown as qz::LuaError. Waiting tasks go on when the test steps the frame loop.
 */
#include <gtest/gtest.h>

#include "lua/LuaTestHost.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "lua/LuaLooper.h"
#include "lua/LuaTasks.h"
#include "lua/binding/LuaError.h"

namespace {

using luatest::LuaTestHost;

TEST(LuaManagerTest, CallFunctionWithoutArgumentsPassesNone) {
  LuaTestHost host;
  // select('#', ...) tells no argument from a single nil. The inner parentheses of type((...))
  // turn an empty list into one nil, as type() without an argument would raise an error.
  host.Run("T = {} function T.count(...) return select('#', ...), type((...)) end");
  auto results = host.lua().CallFunction("T.count");
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].number(), 0.0);
  EXPECT_EQ((*results)[1].string(), "nil");
  // The same from a script: the results come back as a list.
  EXPECT_EQ(host.Eval("local r = LuaMgr:CallFunction('T.count') return r[1]"), "0");
}

TEST(LuaManagerTest, CallFunctionPassesArgumentsAndReturnsAllResults) {
  LuaTestHost host;
  host.Run("Game = { Add = function(a, b) return a + b, 'sum' end }");
  auto results = host.lua().CallFunction("Game.Add", 2, 3.5);
  ASSERT_TRUE(results);
  ASSERT_EQ(results->size(), 2u);
  EXPECT_EQ((*results)[0].number(), 5.5);
  EXPECT_EQ((*results)[1].string(), "sum");
}

TEST(LuaManagerTest, MissingFunctionBeforeItsScriptRanIsSkippedAndLogged) {
  LuaTestHost host;
  testsupport::LogCapture log;
  EXPECT_FALSE(host.lua().CallFunction("Game.Update"));
  EXPECT_FALSE(host.lua().GetFunction("Game.Update"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Game.Update"));
  // A name whose middle is not a table is a miss too.
  host.Run("Game = 5");
  EXPECT_FALSE(host.lua().CallFunction("Game.Update.Deep"));
}

TEST(LuaManagerTest, LookupHonoursIndexMetamethods) {
  LuaTestHost host;
  host.Run("Base = { Update = function() return 'inherited' end } Game = setmetatable({}, { __index = Base })");
  auto results = host.lua().CallFunction("Game.Update");
  ASSERT_TRUE(results);
  EXPECT_EQ((*results)[0].string(), "inherited");
}

TEST(LuaManagerTest, EveryCallLooksTheFunctionUpAgain) {
  LuaTestHost host;
  host.Run("Game = { Update = function() return 'first' end }");
  EXPECT_EQ((*host.lua().CallFunction("Game.Update"))[0].string(), "first");
  // Swaps only the field, and further down the whole table: a remembered function would fail the
  // first check and a remembered table the second.
  host.Run("Game.Update = function() return 'second' end");
  EXPECT_EQ((*host.lua().CallFunction("Game.Update"))[0].string(), "second");
  host.Run("Game = { Update = function() return 'new table' end }");
  EXPECT_EQ((*host.lua().CallFunction("Game.Update"))[0].string(), "new table");
  host.Run("Game.Update = nil");
  EXPECT_FALSE(host.lua().CallFunction("Game.Update"));
  host.Run("Game = nil");
  EXPECT_FALSE(host.lua().CallFunction("Game.Update"));
}

TEST(LuaManagerTest, LookupRunsIndexMetamethodsOnlyForMissingFields) {
  LuaTestHost host;
  testsupport::LogCapture log;
  // A field of its own is found without asking __index, which would fail.
  host.Run("Game = setmetatable({ Update = function() return 'own' end }, { __index = function() error('asked') end })");
  EXPECT_EQ((*host.lua().CallFunction("Game.Update"))[0].string(), "own");
  EXPECT_FALSE(log.Contains("asked"));
  // A failing __index is logged and makes a miss.
  EXPECT_FALSE(host.lua().CallFunction("Game.Start"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "asked"));
  // Userdata are indexed through their metatable: a bound object's method.
  EXPECT_TRUE(host.lua().GetFunction("LuaMgr.DoFile"));
  // A bound object raises an error for an unknown member. The lookup logs it and reports a miss,
  // so nothing is thrown here.
  EXPECT_FALSE(host.lua().GetFunction("LuaMgr.NoSuchMember"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "NoSuchMember"));
}

TEST(LuaManagerTest, CallsLeaveTheLuaStackAsTheyFoundIt) {
  LuaTestHost host;
  host.Run("Game = { Deep = { Add = function(a, b) return a + b, a - b end }, Fail = function() error('no') end }");
  lua_State* L = host.state().L();
  // Marks the stack below the measured top: a lookup that pops too much would take this value,
  // which the last check looks for.
  lua_pushliteral(L, "caller's value");
  int top = lua_gettop(L);
  EXPECT_EQ((*host.lua().CallFunction("Game.Deep.Add", 5, 3))[1].number(), 2.0);
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_FALSE(host.lua().CallFunction("Game.Deep.Missing"));
  EXPECT_FALSE(host.lua().CallFunction("Game.Deep.Add.Deeper"));
  EXPECT_EQ(lua_gettop(L), top);
  // The stack must also be restored when the call leaves by an exception.
  EXPECT_THROW(host.lua().CallFunction("Game.Fail"), qz::LuaError);
  EXPECT_EQ(lua_gettop(L), top);
  // PushDotted leaves exactly the value, however deep the name.
  for (const char* name : {"Game", "Game.Deep", "Game.Deep.Add"}) {
    EXPECT_TRUE(host.state().PushDotted(name)) << name;
    EXPECT_EQ(lua_gettop(L), top + 1) << name;
    // string_view compares the characters; == on two const char* would compare addresses.
    EXPECT_EQ(lua_type(L, -1), std::string_view(name) == "Game.Deep.Add" ? LUA_TFUNCTION : LUA_TTABLE) << name;
    lua_pop(L, 1);
  }
  EXPECT_FALSE(host.state().PushDotted("Game.Deep.Missing"));
  EXPECT_EQ(lua_gettop(L), top);
  EXPECT_STREQ(lua_tostring(L, -1), "caller's value");
}

TEST(LuaManagerTest, ManyDistinctNamesAllResolve) {
  LuaTestHost host;
  // More names than the lookup keeps strings for; each round asks all again.
  int count = static_cast<int>(qz::DottedNameKeys::kCapacity) + 50;
  host.Run("Many = {} for i = 1, " + std::to_string(count) + " do Many['f' .. i] = function() return i end end");
  for (int round = 0; round < 2; ++round)
    for (int i = 1; i <= count; ++i)
      ASSERT_EQ((*host.lua().CallFunction("Many.f" + std::to_string(i)))[0].number(), i) << i;
  EXPECT_FALSE(host.lua().CallFunction("Many.f0"));
}

TEST(LuaManagerTest, ErrorInCalledFunctionReachesHostWithTraceback) {
  LuaTestHost host;
  host.Run("Game = { Update = function() local x = nil; return x.field end }");
  try {
    host.lua().CallFunction("Game.Update");
    FAIL() << "no error";
  } catch (const qz::LuaError& failure) {
    std::string message = failure.what();
    EXPECT_NE(message.find("attempt to index"), std::string::npos) << message;
    EXPECT_NE(message.find("stack traceback"), std::string::npos) << message;
  }
  // The state stays usable.
  EXPECT_EQ(host.Eval("return 1 + 1"), "2");
}

TEST(LuaManagerTest, CloseIsSafeTwiceAndBeforeInitialize) {
  LuaTestHost host;
  host.lua().Close();
  host.lua().Close();
  // After Close, host.state() would dereference null, so from here the test goes through lua()
  // alone. The host's destructor calls Close once more.
  EXPECT_EQ(host.lua().luaState(), nullptr);
  EXPECT_EQ(host.lua().luaLoader(), nullptr);
  EXPECT_FALSE(host.lua().CallFunction("Game.Update"));
  auto fresh = engine::GameObject::Create("Fresh");
  fresh->AddComponent<qz::LuaManager>()->Close();
}

TEST(LuaManagerTest, JsonLibrariesNeedNoFiles) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval("local cjson = require('cjson') return cjson.encode({ a = 1 })"), "{\"a\":1}");
  EXPECT_EQ(host.Eval("return require('cjson').decode('[1,2,3]')[3]"), "3");
  // cjson.safe returns nil and a message where plain cjson raises an error; tostring in Eval sees
  // the nil.
  EXPECT_EQ(host.Eval("return require('cjson.safe').decode('{broken')"), "nil");
  EXPECT_NE(host.ErrorOf("require('cjson').decode('{broken')"), "");
}

TEST(LuaManagerTest, NativeLibrariesAreOpen) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval("return require('bit').band(0xff, 0x0f)"), "15");
  EXPECT_EQ(host.Eval("local lpeg = require('lpeg') return lpeg.match(lpeg.C(lpeg.R('az')^1), 'abc1')"), "abc");
  EXPECT_EQ(host.Eval("return type(require('socket.core').gettime())"), "number");
  EXPECT_EQ(host.Eval("return type(require('mime.core').b64)"), "function");
  // 300 is 2 * 128 + 44. A varint puts the low seven bits first with the continuation bit set, 44
  // + 128 = 172, and then the 2. Lua reads these escapes as decimal.
  EXPECT_EQ(host.Eval("return require('pb').encode_varint(300) == '\\172\\002'"), "true");
}

TEST(LuaManagerTest, DoFileReadsScriptsBelowThePersistentLuaFolder) {
  LuaTestHost host;
  host.WriteScript("Logic/Game.lua", "Game = { Update = function() Game.frames = (Game.frames or 0) + 1 end }");
  host.WriteScript("Logic/Util.lua", "return { answer = 42 }");
  // DoFile takes a path with slashes and no extension, while require takes dots; both lead below
  // the Lua directory of the data folder.
  host.lua().DoFile("Logic/Game");
  host.lua().CallFunction("Game.Update");
  EXPECT_EQ(host.Eval("return Game.frames"), "1");
  EXPECT_EQ(host.Eval("return require('Logic.Util').answer"), "42");
}

TEST(LuaManagerTest, DoFileFailuresNameTheScript) {
  LuaTestHost host;
  host.WriteScript("Logic/Broken.lua", "this is not lua");
  host.WriteScript("Logic/Throws.lua", "error('boom')");
  for (const char* name : {"Logic/Missing", "Logic/Broken", "Logic/Throws"}) {
    try {
      host.lua().DoFile(name);
      ADD_FAILURE() << name << " did not fail";
    } catch (const qz::LuaError& failure) {
      // substr(6) drops "Logic/", so for Logic/Missing the message must contain Missing.
      EXPECT_NE(std::string(failure.what()).find(std::string(name).substr(6)), std::string::npos) << failure.what();
    }
  }
}

TEST(LuaManagerTest, SecondInitializeDiscardsTheFirstState) {
  LuaTestHost host;
  host.Run("Game = { Start = function() end }");
  std::optional<qz::LuaFunctionRef> old = host.lua().GetFunction("Game.Start");
  ASSERT_TRUE(old && old->alive());
  host.lua().Initialize();
  // The reference outlives its state, so it has to know that the state is gone: Call throws
  // instead of reaching into a closed state.
  EXPECT_FALSE(old->alive());
  EXPECT_THROW(old->Call(), qz::LuaError);
  EXPECT_FALSE(host.lua().CallFunction("Game.Start"));
  // Eval asks for state() anew, so this runs in the second state and shows that the bindings were
  // installed there too.
  EXPECT_EQ(host.Eval("return type(ClientHost.LuaManager)"), "table");
}

TEST(LuaManagerTest, InitializeAttachesTheFramePumpAndCloseRemovesIt) {
  LuaTestHost host;
  qz::LuaLooper* looper = host.lua().luaLooper();
  ASSERT_NE(looper, nullptr);
  EXPECT_EQ(looper->gameObject(), host.lua().gameObject());
  host.lua().Close();
  EXPECT_EQ(host.lua().luaLooper(), nullptr);
}

TEST(LuaManagerTest, ScriptsCannotCloseTheirOwnState) {
  LuaTestHost host;
  // Closing from a script would free the state under the chunk that is running, so both calls are
  // refused with an error and the state lives on.
  EXPECT_NE(host.ErrorOf("LuaMgr:Close()").find("would close the running Lua state"), std::string::npos);
  EXPECT_NE(host.ErrorOf("LuaMgr:Initialize()").find("would close the running Lua state"), std::string::npos);
  EXPECT_EQ(host.Eval("return 'still here'"), "still here");
}

TEST(LuaTasksTest, TasksWaitFramesAndSeconds) {
  LuaTestHost host;
  host.Run(R"(
    log = {}
    coroutine.start(function(tag)
      log[#log + 1] = tag .. ':start@' .. Engine.Time.frameCount
      coroutine.step(2)
      log[#log + 1] = 'stepped@' .. Engine.Time.frameCount
      local before, frame = Engine.Time.time, Engine.Time.frameCount
      coroutine.wait(1)
      log[#log + 1] = 'waited:' .. tostring(Engine.Time.time - before >= 1 - 1e-9 and Engine.Time.frameCount - frame <= 31)
    end, 'a'))");
  // coroutine.start runs the task at once up to its first wait, so it is already inside step(2)
  // here and has logged start@0.
  EXPECT_EQ(host.lua().luaTasks()->count(), 1u);
  host.loop().StepUntil([&] { return host.lua().luaTasks()->count() == 0; });
  // step(2) called in frame 0 resumes in frame 2. wait(1) must last a second of engine time, less
  // 1e-9 for the rounding of summed frame times, and take at most 31 frames.
  EXPECT_EQ(host.Eval("return table.concat(log, ' ')"), "a:start@0 stepped@2 waited:true");
}

TEST(LuaTasksTest, FailingTaskIsLoggedAndOthersGoOn) {
  LuaTestHost host;
  testsupport::LogCapture log;
  host.Run(R"(
    done = false
    coroutine.start(function() coroutine.step() error('task exploded') end)
    local co = coroutine.start(function() coroutine.step() done = 'never' end)
    coroutine.stop(co)
    coroutine.start(function() coroutine.yield() done = true end))");
  // Each task has already run to its first yield, and the second was stopped there. Two frames let
  // the first one fail and the third one finish.
  host.loop().Step();
  host.loop().Step();
  EXPECT_EQ(host.Eval("return done"), "true");
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "task exploded"));
  // Failed, stopped and finished tasks all leave the count.
  EXPECT_EQ(host.lua().luaTasks()->count(), 0u);
  // The main chunk is not a task that could be suspended, so waiting there is an error.
  EXPECT_NE(host.ErrorOf("coroutine.wait(1)").find("inside a task"), std::string::npos);
}

}  // namespace
