/*
 * Writes an update tree to disk, serves it over loopback HTTP and measures other programs that
 * fetch from it. ServerTree's Add calls store each file at once but keep the list lines in memory,
 * so Finish must come after the last Add and before the first fetch. The path vectors filled on
 * the way become full addresses through PlainServer::Url. RunClient and both curl helpers end in
 * Run, which forks, stamps the output lines and collects time and memory; After and NumberAfter
 * then pick figures out of those lines, such as the ones the Lua script from BenchGameScript
 * prints.
 */
#include "UpdateBench.h"

#include <fcntl.h>
#include <httplib.h>
#include <lz4.h>
#include <lz4hc.h>
#include <openssl/evp.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace bench {
namespace {

// 1 MiB of input per LZ4 chunk. It has to fit an int, because the LZ4 calls take int lengths.
constexpr std::size_t kChunk = 1 << 20;

// Seven bits per byte, lowest group first, with the top bit set while more follow. 300 becomes
// 0xAC 0x02: the low seven bits 0x2C plus 0x80, then 300 >> 7 = 2. The loop tests at the end so
// that zero still gives one byte.
void PutVarint(std::string& out, std::uint64_t value) {
  do {
    std::uint8_t byte = value & 0x7F;
    value >>= 7;
    if (value != 0) byte |= 0x80;
    out += static_cast<char>(byte);
  } while (value != 0);
}

// Inverse of PutVarint. It moves at past the bytes read and takes ten at most, enough for 64 bits;
// running out of input in the middle of a number throws.
std::uint64_t GetVarint(const std::string& in, std::size_t& at) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 64; shift += 7) {
    if (at >= in.size()) throw std::runtime_error("LZ4 stream ends inside a number");
    auto byte = static_cast<std::uint8_t>(in[at++]);
    value |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  return value;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

Folder::Folder() {
  // mkdtemp replaces the six X characters in place, so pattern has to be a writable string and
  // holds the real folder name afterwards.
  std::string pattern = (fs::temp_directory_path() / "qzbench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

Folder::~Folder() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// A file that is missing or cannot be opened gives an empty string, the same as an empty file, and
// no exception.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Md5Hex(const std::string& bytes) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_Digest(bytes.data(), bytes.size(), digest, &length, EVP_md5(), nullptr);
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned int i = 0; i < length; ++i) {
    // High half of the byte first: 0xA3 becomes "A3".
    text += kHex[digest[i] >> 4];
    text += kHex[digest[i] & 0x0F];
  }
  return text;
}

// Pseudo-random but repeatable: unsigned arithmetic wraps, so the same size and seed give the same
// bytes each time.
std::string SampleBytes(std::size_t size, std::uint32_t seed) {
  std::string bytes(size, '\0');
  std::uint32_t x = 2654435761u * (seed + 1);
  char value = 'a';
  for (char& byte : bytes) {
    x = x * 1664525u + 1013904223u;
    // This test and the next one hold for the same values, those with x below 2^30. About one step
    // in four therefore emits a noise byte and also picks the letter that the following steps
    // repeat, which yields short runs of one letter separated by noise.
    if ((x >> 28) < 4) value = static_cast<char>('a' + ((x >> 20) % 26));
    byte = (x >> 24) < 64 ? static_cast<char>(x >> 16) : value;
  }
  return bytes;
}

// Each chunk is compressed on its own: 2.5 MiB of input makes chunks of 1, 1 and 0.5 MiB. Empty
// input makes an empty stream, which Lz4Decode turns back into an empty string.
std::string Lz4Stream(const std::string& bytes) {
  std::string out;
  // Sized for the worst case of a full chunk, so compression cannot fail for lack of room; the
  // buffer is reused for all chunks.
  std::vector<char> block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(kChunk))));
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    int length = static_cast<int>(std::min(kChunk, bytes.size() - at));
    int packed = LZ4_compress_HC(bytes.data() + at, block.data(), length, static_cast<int>(block.size()),
                                 LZ4HC_CLEVEL_DEFAULT);
    // A block that did not shrink is stored raw. Packed chunks are thus always shorter than their
    // data, in line with the check in Lz4Decode that packed never exceeds length.
    if (packed > 0 && packed < length) {
      PutVarint(out, 3);
      PutVarint(out, static_cast<std::uint64_t>(length));
      PutVarint(out, static_cast<std::uint64_t>(packed));
      out.append(block.data(), static_cast<std::size_t>(packed));
    } else {
      // Bit 0 of the flags tells the two forms apart: 3 has it set and is followed by both
      // lengths, 2 has it clear and is followed by one length, which also counts the stored bytes.
      PutVarint(out, 2);
      PutVarint(out, static_cast<std::uint64_t>(length));
      out.append(bytes, at, static_cast<std::size_t>(length));
    }
  }
  return out;
}

std::string Lz4Decode(const std::string& stream) {
  std::string out;
  std::size_t at = 0;
  while (at < stream.size()) {
    std::uint64_t flags = GetVarint(stream, at);
    std::uint64_t length = GetVarint(stream, at);
    std::uint64_t packed = (flags & 1) ? GetVarint(stream, at) : length;
    // Checked before any byte of the chunk is used, so a stream cut off inside a block throws
    // here.
    if (packed > length || at + packed > stream.size()) throw std::runtime_error("corrupt LZ4 stream");
    // Taken before the resize, since it marks where this chunk's output begins.
    std::size_t start = out.size();
    if (flags & 1) {
      out.resize(start + length);
      int got = LZ4_decompress_safe(stream.data() + at, out.data() + start, static_cast<int>(packed),
                                    static_cast<int>(length));
      // A block that unpacks to fewer bytes than announced is an error too, not only a negative
      // result.
      if (got != static_cast<int>(length)) throw std::runtime_error("corrupt LZ4 block");
    } else {
      out.append(stream, at, packed);
    }
    at += packed;
  }
  return out;
}

ServerTree::ServerTree(fs::path root) : root_(std::move(root)) {}

// Finds a list's text by name or starts a new one. The name is looked up among data and picture
// lists together, and the list's own path is added only by the call that creates it, at the front,
// so lists precede their files. The reference points into a vector and may dangle once another
// list is added, so callers append to it at once.
std::string& ServerTree::List(const std::string& name, std::vector<std::string>& fetches) {
  for (auto& [listName, text] : lists_)
    if (listName == name) return text;
  lists_.emplace_back(name, "");
  fetches.insert(fetches.begin(), "/vud/1/ResourcesPacked/" + name);
  return lists_.back().second;
}

// Scripts share a single list with lines of the form name|MD5, without a size.
void ServerTree::AddScript(const std::string& name, const std::string& bytes) {
  WriteBytes(Version() / "LuaScripts" / name, bytes);
  scriptList_ += name + "|" + Md5Hex(bytes) + "\n";
  scriptPaths.push_back("/vud/1/LuaScripts/" + name);
}

void ServerTree::AddDataFile(const std::string& list, const std::string& name, const std::string& bytes) {
  WriteBytes(Version() / "ResourcesPacked" / name, bytes);
  List(list, dataPaths) += name + "|" + Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "\n";
  dataPaths.push_back("/vud/1/ResourcesPacked/" + name);
}

// The MD5 and the first size describe the unpacked picture, the last size the stored stream. A
// picture of 1000 bytes that packs to 600 is listed as name|MD5|1000|600.
void ServerTree::AddPicture(const std::string& list, const std::string& name, const std::string& bytes) {
  std::string packed = Lz4Stream(bytes);
  WriteBytes(Version() / "ResourcesPacked" / (name + ".lz4"), packed);
  List(list, picturePaths) += name + "|" + Md5Hex(bytes) + "|" + std::to_string(bytes.size()) + "|" +
                std::to_string(packed.size()) + "\n";
  picturePaths.push_back("/vud/1/ResourcesPacked/" + name + ".lz4");
}

void ServerTree::AddBundle(const std::string& name, const std::string& bytes) {
  std::string packed = Lz4Stream(bytes);
  WriteBytes(Version() / "Android/Resources" / (name + ".unity3d"), packed);
  if (!bundleEntries_.empty()) bundleEntries_ += ",";
  // A running number, not a checksum of the content. It is taken before the paths below are added,
  // and the first bundle adds two of them, so the values run 1, 3, 4 and so on: distinct, but with
  // a gap.
  std::string crc = std::to_string(bundlePaths.size() + 1);
  bundleEntries_ += "\"" + name + "\":{\"name\":\"" + name + "\",\"path\":\"\",\"crc\":" + crc +
                    ",\"size\":" + std::to_string(packed.size()) + ",\"late\":false,\"assets\":[\"Assets/Bench/" +
                    name + ".prefab\"],\"dependencies\":[]}";
  // ResourceList.dat goes in once, ahead of the first bundle, to keep the list first in fetch
  // order.
  if (bundlePaths.empty()) bundlePaths.push_back("/vud/1/Android/Resources/ResourceList.dat");
  bundlePaths.push_back("/vud/1/Android/Resources/" + name + ".unity3d");
}

namespace {

// One constant serves both the client's data folder and the server's PatchDataList.dat, so the two
// copies cannot drift apart.
constexpr const char* kPackageList =
    R"({"version":"1","bundles":{"Base":{"name":"Base","path":"","crc":7,"size":1,"late":false,"assets":[],"dependencies":[]}}})";

}  // namespace

void ServerTree::InstallPackageList(const fs::path& data) const { WriteBytes(data / "BasePackageList.dat", kPackageList); }

// Call it once: a second call would put the script list's path into scriptPaths again.
void ServerTree::Finish() {
  WriteBytes(root_ / "vud/ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":"1"}])");
  WriteBytes(root_ / "vud/APP_DownloadPath.dat", "[]");
  WriteBytes(Version() / "LuaScripts/LuaScripts.dat", scriptList_);
  scriptPaths.insert(scriptPaths.begin(), "/vud/1/LuaScripts/LuaScripts.dat");
  for (const auto& [name, text] : lists_) WriteBytes(Version() / "ResourcesPacked" / name, text);
  // Without bundles neither resource list nor package list is written, and bundlePaths stays
  // empty.
  if (!bundleEntries_.empty()) {
    WriteBytes(Version() / "Android/Resources/ResourceList.dat", R"({"version":"1","bundles":{)" + bundleEntries_ + "}}");
    WriteBytes(Version() / "Android/PatchData/PatchDataList.dat", kPackageList);
  }
}

PlainServer::PlainServer(const fs::path& root) : server_(std::make_unique<httplib::Server>()) {
  server_->set_tcp_nodelay(true);
  // High enough for a long fetch list to run over one connection without the server closing it in
  // between.
  server_->set_keep_alive_max_count(100000);
  server_->set_keep_alive_timeout(10);
  // The server takes ownership of the pool. A kept-alive connection holds its worker thread until
  // it closes, so 16 connections are served at a time.
  server_->new_task_queue = [] { return new httplib::ThreadPool(16); };
  server_->set_mount_point("/", root.string());
  // The system picks a free port. Binding happens here and not in the thread, so port_ is set
  // before Url can be called.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

PlainServer::~PlainServer() {
  // stop makes listen_after_bind return, which lets the join finish; destroying a thread that is
  // still joinable would end the program.
  server_->stop();
  thread_.join();
}

std::string PlainServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// The match may lie anywhere in the line, so a log prefix in front does no harm; what precedes the
// match is dropped along with it.
std::optional<std::string> ProgramRun::After(const std::string& prefix) const {
  for (const auto& [at, line] : lines) {
    auto found = line.find(prefix);
    if (found != std::string::npos) return line.substr(found + prefix.size());
  }
  return std::nullopt;
}

std::optional<double> ProgramRun::NumberAfter(const std::string& prefix) const {
  auto rest = After(prefix);
  if (!rest) return std::nullopt;
  try {
    // stod stops at the first character that is no part of the number, so "1.2345 frames=90" gives
    // 1.2345. Text that does not begin with a number throws and becomes nullopt.
    return std::stod(*rest);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// Forks the program with both outputs on one pipe and reads it until end of file or the deadline,
// then reaps the child. Text after the last newline is not turned into a line.
ProgramRun Run(const std::vector<std::string>& argv, const fs::path& cwd, double timeout, bool keepLines) {
  int pipeFds[2];
  // With O_CLOEXEC the pipe's own descriptors vanish at exec, while the copies that dup2 makes on
  // 1 and 2 stay open. A leftover write end would keep the reader from seeing end of file.
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ProgramRun result;
  auto start = std::chrono::steady_clock::now();
  pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    ::dup2(pipeFds[1], 1);
    ::dup2(pipeFds[1], 2);
    // A bad folder shows up as exit status 126 and a program that cannot be executed as 127; -1
    // remains for a child ended by a signal.
    if (!cwd.empty() && ::chdir(cwd.c_str()) != 0) ::_exit(126);
    ::execvp(args[0], args.data());
    ::_exit(127);
  }
  ::close(pipeFds[1]);
  std::string pending;
  char buffer[65536];
  for (;;) {
    double left = timeout - Since(start);
    if (left <= 0) {
      ::kill(pid, SIGKILL);
      break;
    }
    pollfd waitFor{pipeFds[0], POLLIN, 0};
    // The extra millisecond keeps the last stretch from spinning: 0.0004 s left would otherwise
    // round to a wait of 0. A timeout or an interrupted wait goes back to the deadline check.
    if (::poll(&waitFor, 1, static_cast<int>(left * 1000) + 1) <= 0) continue;
    ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
    if (got <= 0) break;
    // The pipe is drained even when the lines are not wanted, since a full pipe would block the
    // child.
    if (!keepLines) continue;
    // Lines completed by the same read share one time stamp.
    double at = Since(start);
    pending.append(buffer, static_cast<std::size_t>(got));
    for (std::size_t feed; (feed = pending.find('\n')) != std::string::npos; pending.erase(0, feed + 1))
      result.lines.emplace_back(at, pending.substr(0, feed));
  }
  ::close(pipeFds[0]);
  int status = 0;
  rusage usage{};
  ::wait4(pid, &status, 0, &usage);
  // Taken after the wait, so the child's own shutdown counts as well.
  result.seconds = Since(start);
  // Linux reports ru_maxrss in KiB.
  result.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  if (WIFEXITED(status)) result.exitStatus = WEXITSTATUS(status);
  return result;
}

// Two levels up from the running program, then into bin: /b/bench/x leads to /b/bin/qzclient.
fs::path QzclientPath() {
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin" / "qzclient";
}

ProgramRun RunClient(const std::string& serverUrl, const fs::path& data, const std::vector<std::string>& extra) {
  std::vector<std::string> argv{QzclientPath().string(), "run",          "--clock", "real",       "--server",
                                serverUrl,                "--data",       data.string(), "--log-level", "info",
                                "--timeout",              "300"};
  argv.insert(argv.end(), extra.begin(), extra.end());
  // Longer than the 300 passed to the client, so that its own limit can take effect before Run
  // kills it.
  ProgramRun run = Run(argv, {}, 320);
  // QZ_BENCH_DUMP=FILE keeps the client's time-stamped output of the last run.
  if (const char* dump = std::getenv("QZ_BENCH_DUMP")) {
    std::ofstream out(dump);
    for (const auto& [at, line] : run.lines) out << at << " " << line << "\n";
  }
  return run;
}

ProgramRun RunCurl(const std::vector<std::pair<std::string, fs::path>>& fetches, const fs::path& configFolder) {
  std::string config;
  // Each url line is followed by its output line, which is how curl pairs them. Passing them in a
  // file avoids the limit on command-line length. Nothing is escaped, so paths must not contain
  // quotes or backslashes.
  for (const auto& [url, file] : fetches) config += "url = \"" + url + "\"\noutput = \"" + file.string() + "\"\n";
  fs::path configFile = configFolder / "curl.config";
  WriteBytes(configFile, config);
  std::vector<std::string> argv{"curl", "--silent", "--show-error", "--fail", "--create-dirs", "--config",
                                configFile.string()};
  return Run(argv);
}

ProgramRun RunCurlParallel(const std::vector<std::pair<std::string, fs::path>>& fetches, const fs::path& configFolder,
                           int parallel) {
  std::string config;
  for (const auto& [url, file] : fetches) config += "url = \"" + url + "\"\noutput = \"" + file.string() + "\"\n";
  // Same file name as in RunCurl, so runs that overlap in time need separate config folders.
  fs::path configFile = configFolder / "curl.config";
  WriteBytes(configFile, config);
  std::vector<std::string> argv{"curl",           "--silent", "--show-error", "--fail",
                                "--create-dirs",  "--parallel", "--parallel-max", std::to_string(parallel),
                                "--config",       configFile.string()};
  return Run(argv);
}

// The mode is pasted into a Lua string literal as it is. The first Update only starts the work and
// returns, so frames and maxFrame count from the second one. A mode that done() does not know,
// such as "quit", ends there with frames=1.
std::string BenchGameScript(const std::string& mode) {
  return R"(Game = {}
local RM = QZResourceManager
local mode = ")" + mode + R"("
local started, t0, frames, maxFrame = false, 0, 0, 0
local function now() return Engine.Time.realtimeSinceStartup end
local function done()
  if mode == "scripts" then return RM.luaInitialized end
  if mode == "data" then return RM.dataDownloadDone end
  if mode == "pictures" then return RM.checkImageDone and RM.imageDownloadDone end
  if mode == "bundles" then return RM.loaded end
  return true
end
function Game.Start() end
function Game.Update()
  if not started then
    started, t0 = true, now()
    if mode == "scripts" then RM.UpdateLuaScripts()
    elseif mode == "data" then RM.UpdateDataPacked(false, { "BenchData.dat" })
    elseif mode == "pictures" then RM.UpdateImagePack(false, { "BenchPictures.dat" })
    elseif mode == "bundles" then RM.LoadAllAssets() end
    return
  end
  frames = frames + 1
  local frame = Engine.Time.unscaledDeltaTime
  if frame > maxFrame then maxFrame = frame end
  if done() then
    print(string.format("bench: seconds=%.4f frames=%d maxframe_ms=%.1f", now() - t0, frames, maxFrame * 1000))
    Engine.Application.Quit()
  end
end
)";
}

std::string BenchNetworkScript() { return "Network = {}\nfunction Network.Start() end\n"; }

}  // namespace bench
