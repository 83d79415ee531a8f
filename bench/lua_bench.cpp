// LuaManager.CallFunction("Game.Update") against the same call through the
// bare Lua C API, and property reads through the binding layer (a number
// field, a property with a plain getter and one with any other getter)
// against a plain C function returning the same value.

#include <benchmark/benchmark.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "lua/LuaManager.h"
#include "lua/binding/Binding.h"

namespace {

constexpr const char* kGame = "Game = { frames = 0 } function Game.Update() Game.frames = Game.frames + 1 end";

struct Counter {
  int value = 42;
  int Value() const { return value; }
};

int PlainValue(lua_State* L) {
  lua_pushnumber(L, 42);
  return 1;
}

struct Runtime {
  engine::FrameLoop loop;
  std::shared_ptr<engine::GameObject> object = engine::GameObject::Create("Bench");
  qz::LuaManager* lua = nullptr;

  Runtime() {
    qz::LuaManager::SetBindingInstaller([](qz::BindingRegistry& registry) {
      registry.Class<Counter>("Bench.Counter")
          .Constructor<>()
          .Field("value", &Counter::value)
          .PlainProperty("getter", &Counter::Value)
          .Property("checkedGetter", &Counter::Value);
    });
    lua = object->AddComponent<qz::LuaManager>();
    lua->Initialize();
    lua->luaState()->DoString(kGame, "bench");
    lua_register(lua->luaState()->L(), "PlainValue", PlainValue);
  }
  ~Runtime() {
    lua->Close();
    qz::LuaManager::SetBindingInstaller({});
  }
};

double TimePerIteration(benchmark::State& state, const std::function<void()>& body, int rounds) {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) body();
  (void)state;
  return std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() / rounds;
}

void BM_CallFunctionGameUpdate(benchmark::State& state) {
  Runtime runtime;
  lua_State* L = runtime.lua->luaState()->L();
  auto direct = [L] {
    lua_getglobal(L, "Game");
    lua_getfield(L, -1, "Update");
    if (lua_pcall(L, 0, LUA_MULTRET, 0) != 0) std::abort();
    lua_settop(L, 0);
  };
  auto managed = [&] { benchmark::DoNotOptimize(runtime.lua->CallFunction("Game.Update")); };
  for (auto _ : state) managed();
  constexpr int kRounds = 200000;
  double ours = TimePerIteration(state, managed, kRounds);
  double baseline = TimePerIteration(state, direct, kRounds);
  state.counters["ns_CallFunction"] = ours;
  state.counters["ns_raw_C_API"] = baseline;
  state.counters["ratio"] = ours / baseline;
}
BENCHMARK(BM_CallFunctionGameUpdate);

// Reads counter[property] a million times per call, against as many calls
// of a C function.
void MeasurePropertyRead(benchmark::State& state, const char* property) {
  Runtime runtime;
  qz::LuaState& lua = *runtime.lua->luaState();
  lua.DoString(std::string(R"(
    local counter = Bench.Counter()
    function ReadProperty(n) local v for i = 1, n do v = counter.)") + property + R"( end return v end
    function ReadPlain(n) local f, v = PlainValue, nil for i = 1, n do v = f(counter) end return v end)",
               "bench");
  constexpr int kReads = 1000000;
  auto run = [&](const char* name) { benchmark::DoNotOptimize(lua.CallFunction(name, kReads)); };
  for (auto _ : state) run("ReadProperty");
  double ours = TimePerIteration(state, [&] { run("ReadProperty"); }, 5) / kReads;
  double baseline = TimePerIteration(state, [&] { run("ReadPlain"); }, 5) / kReads;
  state.counters["ns_property_read"] = ours;
  state.counters["ns_plain_C_function"] = baseline;
  state.counters["ratio"] = ours / baseline;
}

void BM_PropertyRead(benchmark::State& state) { MeasurePropertyRead(state, "value"); }
BENCHMARK(BM_PropertyRead)->Iterations(3);

// A getter registered as plain (it only reads the object) is read like a
// field.
void BM_PropertyReadThroughGetter(benchmark::State& state) { MeasurePropertyRead(state, "getter"); }
BENCHMARK(BM_PropertyReadThroughGetter)->Iterations(3);

// Any other getter may run arbitrary host code, so it stays a C function call.
void BM_PropertyReadThroughCheckedGetter(benchmark::State& state) { MeasurePropertyRead(state, "checkedGetter"); }
BENCHMARK(BM_PropertyReadThroughCheckedGetter)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
