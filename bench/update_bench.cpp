// The updates as the player waits for them: the real program
// (`qzclient run --clock real`, 30 frames a second) against a plain loopback
// server, beside plain tools doing the same work in the same run.
//
//   ScriptCheck     no-change check of 10,000 listed 1 KiB scripts    vs md5sum (and bare OpenSSL)
//   ScriptDownload  1,000 changed 1 KiB scripts into an empty folder   vs one curl process, one connection
//   DataPack        a data pack update of 300 files of 2 KiB           vs the same with curl
//   PicturePack     a picture pack update of 300 pictures of 16 KiB    vs curl plus liblz4 decoding
//   BundleBatch     the bulk load's batch of 200 bundles of 256 KiB     vs curl --parallel (the web loader's
//                                                                        limit, 8) plus liblz4 decoding
//
// Counters: client_s is the program's own figure (the "Time =" of its done
// line, or for pictures the seconds until the game sees the update done);
// game_s the seconds from the game's call to its seeing the update done
// (frames included); frames the frames the game counted meanwhile (bundles);
// maxframe_ms the longest frame the game saw meanwhile;
// peak_MiB the client's peak resident memory; ratio = client_s / baseline.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <sstream>

#include "support/UpdateBench.h"

namespace {

using namespace bench;

constexpr int kCheckedScripts = 10000;
constexpr int kChangedScripts = 1000;
constexpr int kDataFiles = 300;
constexpr int kPictures = 300;
constexpr int kBundles = 200;
constexpr std::size_t kBundleSize = 256 * 1024;
constexpr int kBundleTransfers = 8;  // the web loader's default number of transfers at a time

// "bench: seconds=S frames=N maxframe_ms=M" printed by the game.
std::map<std::string, double> GameFigures(const ProgramRun& run) {
  std::map<std::string, double> figures;
  auto line = run.After("bench: ");
  if (!line) return figures;
  std::istringstream words(*line);
  std::string word;
  while (words >> word) {
    auto equals = word.find('=');
    if (equals != std::string::npos) figures[word.substr(0, equals)] = std::stod(word.substr(equals + 1));
  }
  return figures;
}

// The bench game's scripts in a client's data folder, as installed before the run.
void InstallGame(const fs::path& data, const std::string& mode) {
  WriteBytes(data / "Lua/Logic/Game.lua", BenchGameScript(mode));
  WriteBytes(data / "Lua/Logic/Network.lua", BenchNetworkScript());
}

void PlaceGame(ServerTree& tree, const fs::path& data, const std::string& mode) {
  tree.AddScript("Lua/Logic/Game.lua", BenchGameScript(mode));
  tree.AddScript("Lua/Logic/Network.lua", BenchNetworkScript());
  if (!data.empty()) InstallGame(data, mode);
}

std::vector<std::pair<std::string, fs::path>> Fetches(const PlainServer& server, const std::vector<std::string>& paths,
                                                      const fs::path& into) {
  std::vector<std::pair<std::string, fs::path>> fetches;
  for (const auto& path : paths) fetches.emplace_back(server.Url(path), into / path.substr(1));
  return fetches;
}

struct Totals {
  std::map<std::string, double> sums;
  void Add(const std::string& name, double value) { sums[name] += value; }
  void Report(benchmark::State& state, const std::string& figure, const std::string& baseline) {
    double runs = static_cast<double>(state.iterations());
    for (const auto& [name, sum] : sums) state.counters[name] = sum / runs;
    if (sums[baseline] > 0) state.counters["ratio"] = sums[figure] / sums[baseline];
  }
};

void Check(benchmark::State& state, bool ok, const std::string& what) {
  if (!ok) state.SkipWithError(what.c_str());
}

// Bare OpenSSL over the files, one reused buffer and digest context, paths
// opened relative to the open folder.
double OpenSslSeconds(const fs::path& folder, const std::vector<std::string>& names) {
  auto start = std::chrono::steady_clock::now();
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  EVP_MD* md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
  std::vector<unsigned char> buffer(1 << 16);
  unsigned char digest[EVP_MAX_MD_SIZE];
  for (const auto& name : names) {
    int fd = ::openat(folderFd, name.c_str(), O_RDONLY | O_CLOEXEC);
    EVP_DigestInit_ex(context, md5, nullptr);
    ssize_t got;
    while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
      EVP_DigestUpdate(context, buffer.data(), static_cast<std::size_t>(got));
    unsigned int length = 0;
    EVP_DigestFinal_ex(context, digest, &length);
    ::close(fd);
    benchmark::DoNotOptimize(digest);
  }
  EVP_MD_free(md5);
  EVP_MD_CTX_free(context);
  ::close(folderFd);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_ScriptCheck(benchmark::State& state) {
  Folder root, data;
  ServerTree tree(root.path());
  PlaceGame(tree, data.path(), "scripts");
  std::vector<std::string> names;
  for (int i = 0; i < kCheckedScripts; ++i) {
    std::string name = "Lua/Bench/Module" + std::to_string(i / 100) + "/Script" + std::to_string(i) + ".lua";
    std::string bytes = SampleBytes(1024, static_cast<std::uint32_t>(i));
    tree.AddScript(name, bytes);
    WriteBytes(data.path() / name, bytes);
    names.push_back(name);
  }
  tree.Finish();
  PlainServer server(root.path());
  std::vector<std::string> md5sum{"md5sum"};
  md5sum.insert(md5sum.end(), names.begin(), names.end());
  Totals totals;
  for (auto _ : state) {
    ProgramRun baseline = Run(md5sum, data.path(), 120, false);
    Check(state, baseline.exitStatus == 0, "md5sum failed");
    totals.Add("md5sum_s", baseline.seconds);
    totals.Add("openssl_s", OpenSslSeconds(data.path(), names));
    ProgramRun client = RunClient(server.Url("/vud/"), data.path());
    auto time = client.NumberAfter("Update All Lua Done !! Time = ");
    auto game = GameFigures(client);
    Check(state, client.exitStatus == 0 && time && game.count("seconds") && !client.After(" Update Lua : "),
          "the client's check did not complete as a no-change check");
    totals.Add("client_s", time.value_or(0));
    totals.Add("game_check_s", game["seconds"]);
    totals.Add("maxframe_ms", game["maxframe_ms"]);
    totals.Add("peak_MiB", client.peakMiB);
  }
  totals.Report(state, "client_s", "md5sum_s");
}
BENCHMARK(BM_ScriptCheck)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ScriptDownload(benchmark::State& state) {
  Folder root;
  ServerTree tree(root.path());
  PlaceGame(tree, {}, "quit");
  for (int i = 0; i < kChangedScripts; ++i) {
    std::string name = "Lua/Bench/Module" + std::to_string(i / 100) + "/Script" + std::to_string(i) + ".lua";
    tree.AddScript(name, SampleBytes(1024, static_cast<std::uint32_t>(i)));
  }
  tree.Finish();
  PlainServer server(root.path());
  Totals totals;
  for (auto _ : state) {
    Folder data, curlFolder;
    ProgramRun baseline = RunCurl(Fetches(server, tree.scriptPaths, curlFolder.path()), curlFolder.path());
    Check(state, baseline.exitStatus == 0, "curl failed");
    totals.Add("curl_s", baseline.seconds);
    ProgramRun client = RunClient(server.Url("/vud/"), data.path());
    auto time = client.NumberAfter("Update All Lua Done !! Time = ");
    bool complete = fs::exists(data.path() / "Lua/Bench/Module9/Script999.lua");
    Check(state, client.exitStatus == 0 && time && complete, "the client's script update did not complete");
    totals.Add("client_s", time.value_or(0));
    totals.Add("peak_MiB", client.peakMiB);
  }
  totals.Report(state, "client_s", "curl_s");
}
BENCHMARK(BM_ScriptDownload)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DataPack(benchmark::State& state) {
  Folder root;
  ServerTree tree(root.path());
  PlaceGame(tree, {}, "data");
  for (int i = 0; i < kDataFiles; ++i)
    tree.AddDataFile("BenchData.dat", "Data/Bench/Table" + std::to_string(i) + ".bytes",
                     SampleBytes(2048, static_cast<std::uint32_t>(i)));
  tree.Finish();
  PlainServer server(root.path());
  Totals totals;
  for (auto _ : state) {
    Folder data, curlFolder;
    InstallGame(data.path(), "data");
    ProgramRun baseline = RunCurl(Fetches(server, tree.dataPaths, curlFolder.path()), curlFolder.path());
    Check(state, baseline.exitStatus == 0, "curl failed");
    totals.Add("curl_s", baseline.seconds);
    ProgramRun client = RunClient(server.Url("/vud/"), data.path());
    auto time = client.NumberAfter("Update All Data Done !! Time = ");
    auto game = GameFigures(client);
    bool complete = fs::exists(data.path() / "Data/Bench/Table299.bytes");
    Check(state, client.exitStatus == 0 && time && complete, "the client's data update did not complete");
    totals.Add("client_s", time.value_or(0));
    totals.Add("game_s", game["seconds"]);
    totals.Add("maxframe_ms", game["maxframe_ms"]);
    totals.Add("peak_MiB", client.peakMiB);
  }
  totals.Report(state, "client_s", "curl_s");
}
BENCHMARK(BM_DataPack)->Unit(benchmark::kMillisecond)->Iterations(3);

// curl, then each ".lz4" decoded with bare liblz4 into its file.
double CurlAndDecodeSeconds(const PlainServer& server, const ServerTree& tree, const fs::path& folder, bool& ok) {
  auto fetches = Fetches(server, tree.picturePaths, folder);
  auto start = std::chrono::steady_clock::now();
  ProgramRun curl = RunCurl(fetches, folder);
  ok = curl.exitStatus == 0;
  for (std::size_t i = 1; i < fetches.size() && ok; ++i) {
    fs::path packed = fetches[i].second, picture = packed;
    picture.replace_extension();
    WriteBytes(picture, Lz4Decode(ReadBytes(packed)));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_PicturePack(benchmark::State& state) {
  Folder root;
  ServerTree tree(root.path());
  PlaceGame(tree, {}, "pictures");
  for (int i = 0; i < kPictures; ++i)
    tree.AddPicture("BenchPictures.dat", "ETCJmg/Bench/Picture" + std::to_string(i) + ".jmg",
                    SampleBytes(16384, static_cast<std::uint32_t>(i)));
  tree.Finish();
  PlainServer server(root.path());
  Totals totals;
  for (auto _ : state) {
    Folder data, curlFolder;
    InstallGame(data.path(), "pictures");
    bool curlOk = false;
    totals.Add("curl_lz4_s", CurlAndDecodeSeconds(server, tree, curlFolder.path(), curlOk));
    Check(state, curlOk, "curl failed");
    ProgramRun client = RunClient(server.Url("/vud/"), data.path());
    auto game = GameFigures(client);
    bool complete = fs::exists(data.path() / "ETCJmg/Bench/Picture299.jmg") &&
                    !fs::exists(data.path() / "ETCJmg/Bench/Picture299.jmg.lz4");
    Check(state, client.exitStatus == 0 && game.count("seconds") && complete,
          "the client's picture update did not complete");
    totals.Add("client_s", game["seconds"]);
    totals.Add("maxframe_ms", game["maxframe_ms"]);
    totals.Add("peak_MiB", client.peakMiB);
  }
  totals.Report(state, "client_s", "curl_lz4_s");
}
BENCHMARK(BM_PicturePack)->Unit(benchmark::kMillisecond)->Iterations(3);

// curl --parallel, then each bundle's LZ4 stream decoded with bare liblz4
// into its file.
double CurlParallelAndDecodeSeconds(const PlainServer& server, const ServerTree& tree, const fs::path& folder,
                                    bool& ok) {
  std::vector<std::string> paths{"/vud/1/Android/PatchData/PatchDataList.dat"};
  paths.insert(paths.end(), tree.bundlePaths.begin(), tree.bundlePaths.end());
  auto fetches = Fetches(server, paths, folder);
  auto start = std::chrono::steady_clock::now();
  ProgramRun curl = RunCurlParallel(fetches, folder, kBundleTransfers);
  ok = curl.exitStatus == 0;
  for (std::size_t i = 2; i < fetches.size() && ok; ++i) {
    fs::path packed = fetches[i].second, bundle = packed;
    bundle.replace_extension(".bundle");
    WriteBytes(bundle, Lz4Decode(ReadBytes(packed)));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_BundleBatch(benchmark::State& state) {
  Folder root;
  ServerTree tree(root.path());
  PlaceGame(tree, {}, "bundles");
  for (int i = 0; i < kBundles; ++i)
    tree.AddBundle("bundle" + std::to_string(i), SampleBytes(kBundleSize, static_cast<std::uint32_t>(i)));
  tree.Finish();
  PlainServer server(root.path());
  Totals totals;
  for (auto _ : state) {
    Folder data, curlFolder;
    InstallGame(data.path(), "bundles");
    tree.InstallPackageList(data.path());
    bool curlOk = false;
    totals.Add("curl_lz4_s", CurlParallelAndDecodeSeconds(server, tree, curlFolder.path(), curlOk));
    Check(state, curlOk, "curl failed");
    ProgramRun client = RunClient(server.Url("/vud/"), data.path());
    auto game = GameFigures(client);
    const std::string last = "bundle" + std::to_string(kBundles - 1);
    bool complete = fs::exists(data.path() / (last + ".unity3d")) && !fs::exists(data.path() / (last + ".zfp"));
    Check(state, client.exitStatus == 0 && game.count("seconds") && complete,
          "the client's bundle batch did not complete");
    totals.Add("client_s", game["seconds"]);
    totals.Add("frames", game["frames"]);
    totals.Add("maxframe_ms", game["maxframe_ms"]);
    totals.Add("peak_MiB", client.peakMiB);
  }
  totals.Report(state, "client_s", "curl_lz4_s");
}
BENCHMARK(BM_BundleBatch)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
