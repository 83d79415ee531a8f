// `qzclient serve` answering 1,000 small files to one curl process over one
// kept-alive connection, against a bare cpp-httplib server with TCP_NODELAY
// serving the same folder, in the same run; serve_peak_MiB is the server's
// peak resident memory.
#include <benchmark/benchmark.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "support/UpdateBench.h"

namespace {

using namespace bench;

constexpr int kFiles = 1000;

// A running `qzclient serve --root DIR`; ended with SIGTERM.
class ServeChild {
 public:
  explicit ServeChild(const fs::path& root) {
    int fds[2];
    if (::pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::string program = QzclientPath().string(), rootText = root.string(), log = (root / ".." / "serve.log").string();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::execl(program.c_str(), program.c_str(), "serve", "--root", rootText.c_str(), "--log", log.c_str(), nullptr);
      ::_exit(127);
    }
    ::close(fds[1]);
    std::string line;
    char c;
    pollfd wait{fds[0], POLLIN, 0};
    while (::poll(&wait, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') line += c;
    ::close(fds[0]);
    if (line.rfind("Serving ", 0) != 0) throw std::runtime_error("qzclient serve did not start: " + line);
    url_ = line.substr(8);
    if (url_.ends_with('/')) url_.pop_back();
  }
  ~ServeChild() { Stop(); }
  // Ends the server; its peak resident memory in MiB.
  double Stop() {
    if (pid_ < 0) return 0;
    ::kill(pid_, SIGTERM);
    rusage usage{};
    ::wait4(pid_, nullptr, 0, &usage);
    pid_ = -1;
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  std::string Url(const std::string& path) const { return url_ + path; }

 private:
  pid_t pid_ = -1;
  std::string url_;
};

void BM_ServeSmallFiles(benchmark::State& state) {
  Folder folder;
  fs::path root = folder.path() / "root";
  std::vector<std::string> paths;
  for (int i = 0; i < kFiles; ++i) {
    std::string path = "/files/f" + std::to_string(i) + ".bin";
    WriteBytes(root / path.substr(1), SampleBytes(1024, static_cast<std::uint32_t>(i)));
    paths.push_back(path);
  }
  ServeChild serve(root);
  PlainServer plain(root);
  double ours = 0, bare = 0;
  for (auto _ : state) {
    Folder a, b;
    std::vector<std::pair<std::string, fs::path>> fromServe, fromPlain;
    for (const auto& path : paths) {
      fromServe.emplace_back(serve.Url(path), a.path() / path.substr(1));
      fromPlain.emplace_back(plain.Url(path), b.path() / path.substr(1));
    }
    // Each server goes first in every other run, so that neither always
    // meets the machine's load of the moment first.
    bool plainFirst = state.iterations() % 2 == 0;
    ProgramRun plainRun, serveRun;
    if (plainFirst) plainRun = RunCurl(fromPlain, b.path());
    serveRun = RunCurl(fromServe, a.path());
    if (!plainFirst) plainRun = RunCurl(fromPlain, b.path());
    if (plainRun.exitStatus != 0 || serveRun.exitStatus != 0) state.SkipWithError("curl failed");
    ours += serveRun.seconds;
    bare += plainRun.seconds;
  }
  state.counters["serve_peak_MiB"] = serve.Stop();
  double runs = static_cast<double>(state.iterations());
  state.counters["serve_s"] = ours / runs;
  state.counters["bare_server_s"] = bare / runs;
  state.counters["ratio"] = ours / bare;
}
BENCHMARK(BM_ServeSmallFiles)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
