// Updating 1,000 LZ4-packed picture files of 64 KiB from a loopback server
// into an empty data folder (QZResourceManager.UpdateImagePack, which goes
// through the packed loader), against fetching the same ".lz4" files one
// after another with one libcurl handle and decompressing each with the same
// codec, in the same run.
//
// The server is a plain cpp-httplib folder server with TCP_NODELAY: without
// it every response waits on delayed acknowledgements (milliseconds per
// file), which would hide the cost of everything else on both sides.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <httplib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compression/CompressManager.h"
#include "download/RMSGlobal.h"
#include "download/RMSPackedLoad.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using RM = qz::QZResourceManager;

constexpr int kFileCount = 1000;
constexpr std::size_t kFileSize = 64 * 1024;
const std::string kListName = "Bench.dat";

std::string FileName(int index) { return "ETCJmg/p" + std::to_string(index) + ".jmg"; }

// Indexed-colour-like pixels: runs of one value with some noise, so the
// LZ4 stream is about half the picture.
std::vector<std::uint8_t> PictureBytes(int index) {
  std::vector<std::uint8_t> bytes(kFileSize);
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(index + 1);
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    x = x * 1664525 + 1013904223;
    if ((x >> 28) < 3) value = static_cast<std::uint8_t>(x >> 20);
    bytes[i] = (x >> 24) < 40 ? static_cast<std::uint8_t>(x >> 16) : value;
  }
  return bytes;
}

// The update server's tree: "/vud/1.0/ResourcesPacked/" with the list and
// the ".lz4" files.
class BenchServer {
 public:
  BenchServer() {
    fs::path packedRoot = root_.path() / "vud/1.0/ResourcesPacked";
    std::string list;
    for (int i = 0; i < kFileCount; ++i) {
      std::vector<std::uint8_t> picture = PictureBytes(i);
      fs::path packed = packedRoot / (FileName(i) + ".lz4");
      fs::create_directories(packed.parent_path());
      qz::CompressManager::Compress(picture, packed);
      list += FileName(i) + "|" + engine::Hash::ToHex(engine::Hash::MD5(picture)) + "|" +
              std::to_string(picture.size()) + "|" + std::to_string(fs::file_size(packed)) + "\n";
      packedBytes_ += fs::file_size(packed);
    }
    testsupport::WriteFile(packedRoot / kListName, list);
    server_.set_tcp_nodelay(true);
    server_.set_mount_point("/vud/", (root_.path() / "vud").string());
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BenchServer() { server_.stop(); thread_.join(); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
  std::string PackedUrl(int index) const { return Url("/vud/1.0/ResourcesPacked/" + FileName(index) + ".lz4"); }
  std::string BaseUrl() const { return Url("/vud/"); }
  std::uintmax_t packedBytes() const { return packedBytes_; }

 private:
  testsupport::TempDir root_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::uintmax_t packedBytes_ = 0;
};

template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours: the picture update task on a frame loop, until its batch has ended.
bool UpdateWithPackedLoader(const fs::path& dataFolder) {
  engine::Application::SetPersistentDataPath(dataFolder);
  engine::FrameLoop loop;
  qz::RMSPackedLoad::ResetProcessState();
  RM::set_state(RM::EState::Normal);
  RM::UpdateImagePack(false, {kListName});
  // Frames run back to back, as on the simulated clock of tools and tests;
  // the transfers run meanwhile on the transport's thread.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  auto ended = [] {
    return RM::checkImageDone && RM::imageTotalDownloadSize() == 0 && RM::imageTotalDecompressCount() == 0;
  };
  while (!ended() && std::chrono::steady_clock::now() < deadline) loop.Step();
  return ended() && RM::state() == RM::EState::Normal;
}

std::size_t AppendBody(char* data, std::size_t size, std::size_t count, void* out) {
  auto& body = *static_cast<std::vector<std::uint8_t>*>(out);
  body.insert(body.end(), data, data + size * count);
  return size * count;
}

// Baseline: one curl handle (connections reused), one file after another.
bool FetchAndDecompressOneByOne(const BenchServer& server, const fs::path& dataFolder) {
  CURL* curl = curl_easy_init();
  std::vector<std::uint8_t> body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, AppendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  bool ok = true;
  fs::create_directories(dataFolder / "ETCJmg");
  for (int i = 0; i < kFileCount && ok; ++i) {
    body.clear();
    std::string url = server.PackedUrl(i);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    ok = curl_easy_perform(curl) == CURLE_OK && qz::CompressManager::DecompressCheck(body, dataFolder / FileName(i));
  }
  curl_easy_cleanup(curl);
  return ok;
}

bool AllInstalled(const fs::path& dataFolder) {
  for (int i = 0; i < kFileCount; i += 97) {
    if (!fs::exists(dataFolder / FileName(i)) || fs::file_size(dataFolder / FileName(i)) != kFileSize) return false;
  }
  return true;
}

void BM_PackedLoadUpdate(benchmark::State& state) {
  BenchServer server;
  qz::RMSGlobal::SetHttpPath(server.BaseUrl());
  RM::resourceVersion = "1.0";
  double ours = 0, baseline = 0;
  for (auto _ : state) {
    testsupport::TempDir oursFolder, baselineFolder;
    bool oursOk = false, baselineOk = false;
    // Alternate the order so neither side always runs with a warmer cache.
    if (state.iterations() % 2 == 0) {
      ours += Seconds([&] { oursOk = UpdateWithPackedLoader(oursFolder.path()); });
      baseline += Seconds([&] { baselineOk = FetchAndDecompressOneByOne(server, baselineFolder.path()); });
    } else {
      baseline += Seconds([&] { baselineOk = FetchAndDecompressOneByOne(server, baselineFolder.path()); });
      ours += Seconds([&] { oursOk = UpdateWithPackedLoader(oursFolder.path()); });
    }
    if (!oursOk || !AllInstalled(oursFolder.path())) state.SkipWithError("the picture update did not complete");
    if (!baselineOk || !AllInstalled(baselineFolder.path())) state.SkipWithError("the baseline did not complete");
  }
  double runs = static_cast<double>(state.iterations());
  state.counters["ours_s"] = ours / runs;
  state.counters["curl_s"] = baseline / runs;
  state.counters["ratio"] = ours / baseline;  // <= 1.2 is the goal
  state.counters["packed_MiB"] = static_cast<double>(server.packedBytes()) / (1 << 20);
}

BENCHMARK(BM_PackedLoadUpdate)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
