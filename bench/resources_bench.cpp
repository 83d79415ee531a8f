// A script update in which nothing changed: 10,000 listed scripts of 1 KiB,
// all up to date on the device. The update should cost the hashing of the
// local files and little else; the baseline hashes the same files directly.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using qz::QZResourceManager;

constexpr int kScripts = 10000;
constexpr std::size_t kScriptSize = 1024;

// Builds the device folder and the server's list from the same script bodies, so that each listed
// MD5 matches its local file. The paths are kept for the baseline to hash.
struct ScriptTree {
  testsupport::TempDir data, server;
  std::vector<std::filesystem::path> files;

  ScriptTree() {
    std::mt19937 random(7);
    std::string list;
    for (int i = 0; i < kScripts; ++i) {
      // A hundred scripts share a folder: script 1234 becomes Lua/Module12/Script1234.lua.
      std::string name = "Lua/Module" + std::to_string(i / 100) + "/Script" + std::to_string(i) + ".lua";
      std::string body(kScriptSize, ' ');
      for (char& c : body) c = static_cast<char>('a' + random() % 26);
      auto path = data.path() / name;
      std::filesystem::create_directories(path.parent_path());
      testsupport::WriteFile(path, body);
      files.push_back(path);
      list += name + "|" + engine::Hash::ToHex(engine::Hash::MD5(body)) + "\n";
    }
    // The folder name 1 must equal the resourceVersion set in the benchmark, and vud is the folder
    // the loopback server hands out.
    auto listPath = server.path() / "vud/1/LuaScripts/LuaScripts.dat";
    std::filesystem::create_directories(listPath.parent_path());
    testsupport::WriteFile(listPath, list);
  }
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_UnchangedScriptUpdate(benchmark::State& state) {
  // Built once before the loop, so writing 10,000 files stays out of both timings.
  ScriptTree tree;
  testsupport::LoopbackServer http;
  http.ServeFolder(tree.server.path() / "vud", "/vud/");
  qz::RMSGlobal::SetHttpPath(http.Url("/vud/"));
  engine::Application::SetPersistentDataPath(tree.data.path());
  double update = 0, hashing = 0;
  for (auto _ : state) {
    // Each pass gets a new loop, created before the clock starts.
    engine::FrameLoop loop;
    QZResourceManager::resourceVersion = "1";
    auto start = std::chrono::steady_clock::now();
    QZResourceManager::UpdateLuaScripts();
    // The update finishes over later frames, so the loop is stepped until the flag is set; a false
    // result means it never was, and the run is marked as failed below.
    bool done = loop.StepUntil([] { return QZResourceManager::luaInitialized; }, 60);
    update += Seconds(std::chrono::steady_clock::now() - start);
    if (!done || QZResourceManager::luaScriptsCount != kScripts + 1) state.SkipWithError("the update did not complete");

    start = std::chrono::steady_clock::now();
    // DoNotOptimize keeps the compiler from dropping hashes whose results nobody reads.
    for (const auto& file : tree.files) benchmark::DoNotOptimize(engine::Hash::ToHex(engine::Hash::MD5File(file)));
    hashing += Seconds(std::chrono::steady_clock::now() - start);
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["update_ms"] = update / runs * 1000;
  state.counters["md5_only_ms"] = hashing / runs * 1000;
  state.counters["ratio"] = update / hashing;
}

// The count is fixed at five passes, so each side's totals are averaged over five.
BENCHMARK(BM_UnchangedScriptUpdate)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
