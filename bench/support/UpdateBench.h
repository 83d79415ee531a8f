#pragma once

// What the update benchmarks share: an update-server tree written by hand
// (lists, scripts, data files, LZ4 streams made with bare liblz4), a plain
// loopback server for it, and runs of the real programs (qzclient, curl,
// md5sum) whose output lines are time-stamped as they arrive and whose peak
// memory is read from the kernel. Nothing here calls the product's code.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace bench {

namespace fs = std::filesystem;

// A fresh folder below the temporary folder, removed at the end.
class Folder {
 public:
  Folder();
  ~Folder();
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void WriteBytes(const fs::path& path, const std::string& bytes);
std::string ReadBytes(const fs::path& path);
// 32 upper-case hexadecimal digits (bare OpenSSL).
std::string Md5Hex(const std::string& bytes);
// Bytes that look like text or indexed pictures: compressible about 2:1.
std::string SampleBytes(std::size_t size, std::uint32_t seed);

// The client's LZ4 stream framing (chunks of flags, lengths and an LZ4
// block), written and read with bare liblz4.
std::string Lz4Stream(const std::string& bytes);
std::string Lz4Decode(const std::string& stream);

// The update server's tree below root/vud/ for resource version "1".
class ServerTree {
 public:
  explicit ServerTree(fs::path root);
  const fs::path& root() const { return root_; }
  fs::path Version() const { return root_ / "vud/1"; }
  // A script below "Lua/" listed in LuaScripts.dat (written by Finish).
  void AddScript(const std::string& name, const std::string& bytes);
  void AddDataFile(const std::string& list, const std::string& name, const std::string& bytes);
  // Stored as name + ".lz4"; the list carries both sizes.
  void AddPicture(const std::string& list, const std::string& name, const std::string& bytes);
  // An asset bundle of the resource list "ResourceList.dat", stored as its
  // LZ4 stream; the list carries the stream's size.
  void AddBundle(const std::string& name, const std::string& bytes);
  // Writes the listing and every list.
  void Finish();
  // A client data folder's package list naming the one package that the
  // server's package list has too, so that only the bundles are fetched.
  void InstallPackageList(const fs::path& data) const;
  // Server paths of everything a client fetches, lists first.
  std::vector<std::string> scriptPaths, dataPaths, picturePaths, bundlePaths;

 private:
  fs::path root_;
  std::string scriptList_;
  std::string bundleEntries_;  // the members of ResourceList.dat's "bundles"
  std::vector<std::pair<std::string, std::string>> lists_;  // list name, text
  std::string& List(const std::string& name, std::vector<std::string>& fetches);
};

// A plain static server on 127.0.0.1 with TCP_NODELAY and long keep-alive.
class PlainServer {
 public:
  explicit PlainServer(const fs::path& root);
  ~PlainServer();
  std::string Url(const std::string& path = "/") const;

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
};

struct ProgramRun {
  int exitStatus = -1;  // -1: killed or failed to start
  double seconds = 0;   // wall time from start to exit
  double peakMiB = 0;   // the child's peak resident memory
  // Each line of standard output and error, with the seconds since the start
  // at which it arrived.
  std::vector<std::pair<double, std::string>> lines;

  // The first line that starts with prefix, without it.
  std::optional<std::string> After(const std::string& prefix) const;
  std::optional<double> NumberAfter(const std::string& prefix) const;
};

// Runs argv[0] (a path, or a name looked up in PATH) in folder cwd (none:
// ours) to its end or until timeout seconds have passed.
ProgramRun Run(const std::vector<std::string>& argv, const fs::path& cwd = {}, double timeout = 300,
               bool keepLines = true);

fs::path QzclientPath();

// "qzclient run --clock real" against the server with the data folder, info
// log on standard error.
ProgramRun RunClient(const std::string& serverUrl, const fs::path& data, const std::vector<std::string>& extra = {});

// One curl process fetching every url into its file, one after the other
// over one kept-alive connection.
ProgramRun RunCurl(const std::vector<std::pair<std::string, fs::path>>& fetches, const fs::path& configFolder);

// One curl process fetching every url into its file, at most parallel at a
// time (curl --parallel).
ProgramRun RunCurlParallel(const std::vector<std::pair<std::string, fs::path>>& fetches, const fs::path& configFolder,
                           int parallel);

// A Lua game for the benchmark runs: mode "quit" quits at once; "scripts",
// "data", "pictures" and "bundles" run that update from the first frame and
// print "bench: seconds=S frames=N maxframe_ms=M" once Lua sees it done.
std::string BenchGameScript(const std::string& mode);
std::string BenchNetworkScript();

}  // namespace bench
