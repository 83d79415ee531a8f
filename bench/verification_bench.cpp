// What checking downloads against their lists costs: the picture update
// (300 LZ4-packed pictures of 64 KiB through QZResourceManager.UpdateImagePack
// and the packed loader) and a web loader batch (60 bundles of 256 KiB), each
// run with verification on and, for comparison only, off, alternating in the
// same run. Off is the loaders without their bounds and checks: bodies are not
// held to their listed length, and decompressed files are not compared with
// their listed length and MD5 (they are still confined, written under a
// temporary name and hashed for the record). The goal: overhead <= 0.05.
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <sys/socket.h>

#include <algorithm>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "compression/CompressManager.h"
#include "compression/VerifiedInstall.h"
#include "download/RMSGlobal.h"
#include "download/RMSWebLoad.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using RM = qz::QZResourceManager;

constexpr int kPictures = 300;
constexpr std::size_t kPictureSize = 64 * 1024;
constexpr int kBundles = 60;
constexpr std::size_t kBundleSize = 256 * 1024;
const std::string kListName = "Bench.dat";

std::string PictureName(int index) { return "ETCJmg/p" + std::to_string(index) + ".jmg"; }

// Runs of one value with some noise: the LZ4 stream is about half the size.
std::vector<std::uint8_t> Bytes(std::size_t size, int seed) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 2654435761u * static_cast<std::uint32_t>(seed + 1);
  std::uint8_t value = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    x = x * 1664525 + 1013904223;
    if ((x >> 28) < 3) value = static_cast<std::uint8_t>(x >> 20);
    bytes[i] = (x >> 24) < 40 ? static_cast<std::uint8_t>(x >> 16) : value;
  }
  return bytes;
}

// A static server on 127.0.0.1 with TCP_NODELAY (delayed acknowledgements
// would hide everything else) and threads for parallel transfers.
class BenchServer {
 public:
  BenchServer() {
    server_.set_tcp_nodelay(true);
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_mount_point("/", root_.path().string());
    // cpp-httplib listens with a backlog of 5; a connect dropped from a full
    // queue costs a one-second retry.
    server_.set_socket_options([this](socket_t socket) {
      httplib::default_socket_options(socket);
      listening_ = socket;
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    if (port_ < 0 || ::listen(listening_, SOMAXCONN) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~BenchServer() {
    server_.stop();
    thread_.join();
  }
  const fs::path& root() const { return root_.path(); }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  testsupport::TempDir root_;
  httplib::Server server_;
  int listening_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// The pictures and their list below "/vud/1.0/ResourcesPacked/".
void PublishPictures(const BenchServer& server) {
  fs::path packedRoot = server.root() / "vud/1.0/ResourcesPacked";
  std::string list;
  for (int i = 0; i < kPictures; ++i) {
    std::vector<std::uint8_t> picture = Bytes(kPictureSize, i);
    fs::path packed = packedRoot / (PictureName(i) + ".lz4");
    fs::create_directories(packed.parent_path());
    qz::CompressManager::Compress(picture, packed);
    list += PictureName(i) + "|" + engine::Hash::ToHex(engine::Hash::MD5(picture)) + "|" +
            std::to_string(picture.size()) + "|" + std::to_string(fs::file_size(packed)) + "\n";
  }
  testsupport::WriteFile(packedRoot / kListName, list);
}

std::vector<qz::BundleInfo> PublishBundles(const BenchServer& server) {
  std::vector<qz::BundleInfo> infos;
  for (int i = 0; i < kBundles; ++i) {
    const std::string name = "bundle" + std::to_string(i);
    const fs::path path = server.root() / (name + ".unity3d");
    qz::CompressManager::Compress(Bytes(kBundleSize, 1000 + i), path);
    infos.emplace_back(name, "", i, static_cast<std::int64_t>(fs::file_size(path)), false, std::vector<std::string>{},
                       std::vector<std::string>{});
  }
  return infos;
}

// The picture update task on a frame loop until its batch has ended.
bool PictureUpdate(const fs::path& dataFolder) {
  engine::Application::SetPersistentDataPath(dataFolder);
  engine::FrameLoop loop;
  RM::set_state(RM::EState::Normal);
  RM::UpdateImagePack(false, {kListName});
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(5);
  auto ended = [] {
    return RM::checkImageDone && RM::imageTotalDownloadSize() == 0 && RM::imageTotalDecompressCount() == 0;
  };
  while (!ended() && std::chrono::steady_clock::now() < deadline) loop.Step();
  return ended() && RM::state() == RM::EState::Normal && fs::exists(dataFolder / PictureName(kPictures - 1));
}

// One web loader batch of every bundle until it has ended.
bool BundleBatch(const BenchServer& server, const std::vector<qz::BundleInfo>& infos, const fs::path& dataFolder) {
  engine::Application::SetPersistentDataPath(dataFolder);
  engine::FrameLoop loop;
  qz::RMSWebLoad loader;
  int finished = 0;
  for (const auto& info : infos)
    loader.Download(info, server.Url("/" + info.name + ".unity3d"), dataFolder / (info.name + ".zfp"), false,
                    [&](const qz::BundleInfo&) { ++finished; });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!loader.done() && std::chrono::steady_clock::now() < deadline) loop.Step();
  return finished == kBundles;
}

double Seconds(const std::function<bool()>& body, benchmark::State& state) {
  auto start = std::chrono::steady_clock::now();
  if (!body()) state.SkipWithError("the update did not complete");
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs one update verified and unverified per iteration, alternating which
// goes first, and reports the fastest run of each (the machine is shared:
// the fastest is the one least disturbed) and the overhead.
void Compare(benchmark::State& state, const std::function<bool(const fs::path&)>& update) {
  double verified = 1e9, unverified = 1e9;
  for (auto _ : state) {
    testsupport::TempDir verifiedFolder, unverifiedFolder;
    auto runVerified = [&] {
      qz::VerifiedInstall::SetVerifying(true);
      verified = std::min(verified, Seconds([&] { return update(verifiedFolder.path()); }, state));
    };
    auto runUnverified = [&] {
      qz::VerifiedInstall::SetVerifying(false);
      unverified = std::min(unverified, Seconds([&] { return update(unverifiedFolder.path()); }, state));
    };
    if (state.iterations() % 2 == 0) {
      runVerified();
      runUnverified();
    } else {
      runUnverified();
      runVerified();
    }
  }
  qz::VerifiedInstall::SetVerifying(true);
  state.counters["verified_s"] = verified;
  state.counters["unverified_s"] = unverified;
  state.counters["overhead"] = verified / unverified - 1;  // <= 0.05 is the goal
}

void BM_PictureUpdateVerification(benchmark::State& state) {
  BenchServer server;
  PublishPictures(server);
  qz::RMSGlobal::SetHttpPath(server.Url("/vud/"));
  RM::resourceVersion = "1.0";
  Compare(state, PictureUpdate);
}
BENCHMARK(BM_PictureUpdateVerification)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_BundleBatchVerification(benchmark::State& state) {
  BenchServer server;
  const std::vector<qz::BundleInfo> infos = PublishBundles(server);
  Compare(state, [&](const fs::path& folder) { return BundleBatch(server, infos, folder); });
}
BENCHMARK(BM_BundleBatchVerification)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
