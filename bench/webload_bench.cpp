// The web loader's wall time for a batch of 200 bundles of 256 KiB from a
// loopback server (transfers and decompression) against bare libcurl with the
// same number of parallel transfers plus bare liblz4 decoding, in the same
// run. In process, with frames stepped back to back: it measures what the
// loader's transfers and decompression can do by themselves. The same batch
// as the player waits for it, the real program at 30 fps with the bulk load's
// frames, is BM_BundleBatch of bench_update.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <sys/socket.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "compression/CompressManager.h"
#include "download/RMSWebLoad.h"
#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"
#include "support/UpdateBench.h"

namespace {

namespace fs = std::filesystem;
constexpr int kBundles = 200;
constexpr std::size_t kBundleSize = 256 * 1024;
constexpr std::size_t kParallel = qz::RMSWebLoad::DEFAULT_MAX_CONCURRENT_TRANSFERS;

// Text-like content that LZ4 compresses about as well as real bundles.
std::vector<std::uint8_t> Content(int seed) {
  std::vector<std::uint8_t> bytes(kBundleSize);
  std::uint32_t x = static_cast<std::uint32_t>(seed) * 2654435761u + 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i % 16 == 0) x = x * 1664525u + 1013904223u;
    bytes[i] = static_cast<std::uint8_t>('a' + ((x >> ((i % 4) * 8)) % 16));
  }
  return bytes;
}

// A plain static server on 127.0.0.1 that keeps connections alive, as an
// update server does (the test fixture closes idle connections at once). It
// has threads for both clients' connections (the loader's stay open between
// its batches), lets a connection serve a whole batch, and queues as many
// simultaneous connects as the system allows: cpp-httplib listens with a
// backlog of 5, and a connect dropped from a full queue costs a one-second
// retry.
struct StaticServer {
  static constexpr std::size_t kThreads = 4 * kParallel;
  httplib::Server server;
  std::thread thread;
  int listeningSocket = -1;
  int port = 0;
  explicit StaticServer(const fs::path& root) {
    server.set_mount_point("/", root.string());
    server.new_task_queue = [] { return new httplib::ThreadPool(kThreads); };  // the server owns it
    server.set_keep_alive_max_count(10 * kBundles);
    server.set_socket_options([this](socket_t socket) {
      httplib::default_socket_options(socket);
      listeningSocket = socket;
    });
    port = server.bind_to_any_port("127.0.0.1");
    if (port < 0 || ::listen(listeningSocket, SOMAXCONN) != 0) throw std::runtime_error("cannot listen on 127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~StaticServer() {
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }
};

struct Fixture {
  testsupport::TempDir serverRoot;
  testsupport::TempDir data;
  StaticServer server{serverRoot.path()};
  std::vector<qz::BundleInfo> infos;

  Fixture() {
    for (int i = 0; i < kBundles; ++i) {
      const std::string name = "bundle" + std::to_string(i);
      const fs::path path = serverRoot / (name + ".unity3d");
      qz::CompressManager::Compress(Content(i), path);
      infos.emplace_back(name, "", i, static_cast<std::int64_t>(fs::file_size(path)), false,
                         std::vector<std::string>{}, std::vector<std::string>{});
    }
    engine::Application::SetPersistentDataPath(data.path());
  }
  std::string Url(const qz::BundleInfo& info) const { return server.Url("/" + info.name + ".unity3d"); }
};

// Frames are stepped back to back on the simulated clock, as fast as the main
// thread runs them, while a finished transfer waits for its decompression.
// With nothing to decompress the loader only waits for the transport, and the
// main thread offers its core to the transfers between frames.
double WebLoaderSeconds(const Fixture& fixture) {
  engine::FrameLoop loop;
  qz::RMSWebLoad loader;
  loader.SetMaxConcurrentTransfers(kParallel);
  int finished = 0;
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(120);
  for (const auto& info : fixture.infos)
    loader.Download(info, fixture.Url(info), fixture.data / (info.name + ".zfp"), false,
                    [&](const qz::BundleInfo&) { ++finished; });
  while (!loader.done()) {
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("web loader batch timed out");
    loop.Step();
    if (loader.decompressedCount() == loader.totalDecompressCount()) std::this_thread::yield();
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (finished != kBundles) throw std::runtime_error("web loader finished " + std::to_string(finished) + " bundles");
  return seconds;
}

size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* body = static_cast<std::vector<std::uint8_t>*>(user);
  body->insert(body->end(), data, data + size * count);
  return size * count;
}

// libcurl's multi interface with the same parallelism, bodies in memory,
// then bare liblz4 into the same kind of file.
double CurlSeconds(const Fixture& fixture) {
  const auto start = std::chrono::steady_clock::now();
  CURLM* multi = curl_multi_init();
  curl_multi_setopt(multi, CURLMOPT_MAX_TOTAL_CONNECTIONS, static_cast<long>(kParallel));
  std::vector<std::vector<std::uint8_t>> bodies(fixture.infos.size());
  std::vector<CURL*> handles;
  for (std::size_t i = 0; i < fixture.infos.size(); ++i) {
    CURL* easy = curl_easy_init();
    curl_easy_setopt(easy, CURLOPT_URL, fixture.Url(fixture.infos[i]).c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &bodies[i]);
    curl_multi_add_handle(multi, easy);
    handles.push_back(easy);
  }
  int running = 1;
  while (running > 0) {
    curl_multi_perform(multi, &running);
    if (running > 0) curl_multi_poll(multi, nullptr, 0, 100, nullptr);
  }
  for (std::size_t i = 0; i < bodies.size(); ++i)
    bench::WriteBytes(fixture.data / (fixture.infos[i].name + ".curl.unity3d"),
                      bench::Lz4Decode(std::string(bodies[i].begin(), bodies[i].end())));
  for (CURL* easy : handles) {
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
  }
  curl_multi_cleanup(multi);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WebLoadBatch(benchmark::State& state) {
  Fixture fixture;
  double loader = 0, curl = 0;
  for (auto _ : state) {
    loader += WebLoaderSeconds(fixture);
    curl += CurlSeconds(fixture);
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["webload_s"] = loader / n;
  state.counters["curl_lz4_s"] = curl / n;
  state.counters["ratio"] = loader / curl;
}
BENCHMARK(BM_WebLoadBatch)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
