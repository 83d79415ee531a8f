#include "StaticFileServer.h"

#include <httplib.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <iostream>
#include <stdexcept>

#include "engine/SafePath.h"

namespace qz {
namespace {

// Lets a restarted server bind while old connections linger in TIME_WAIT,
// which on Linux never lets two sockets listen on the same port.
void ReuseAddressOnly(socket_t socket) {
  int yes = 1;
  ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
}

// Whether binding host:port fails because another socket holds it.
bool PortInUse(const std::string& host, int port) {
  addrinfo hints{};
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  bool inUse = false;
  for (addrinfo* address = found; address && !inUse; address = address->ai_next) {
    int probe = ::socket(address->ai_family, address->ai_socktype, address->ai_protocol);
    if (probe < 0) continue;
    ReuseAddressOnly(probe);
    inUse = ::bind(probe, address->ai_addr, address->ai_addrlen) != 0 && errno == EADDRINUSE;
    ::close(probe);
  }
  ::freeaddrinfo(found);
  return inUse;
}

constexpr const char* kContentType = "application/octet-stream";
constexpr std::size_t kReadBlock = 64 * 1024;

struct X509Free {
  void operator()(X509* certificate) const { X509_free(certificate); }
};
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};

std::unique_ptr<BIO, BioFree> MemoryBio(const std::string& pem) {
  return std::unique_ptr<BIO, BioFree>(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
}

std::unique_ptr<httplib::Server> MakeTlsServer(const StaticFileServer::Tls& tls) {
  std::unique_ptr<X509, X509Free> certificate(
      PEM_read_bio_X509(MemoryBio(tls.certificatePem).get(), nullptr, nullptr, nullptr));
  if (!certificate) throw std::runtime_error("the TLS certificate is not a PEM certificate");
  std::unique_ptr<EVP_PKEY, KeyFree> key(
      PEM_read_bio_PrivateKey(MemoryBio(tls.privateKeyPem).get(), nullptr, nullptr, nullptr));
  if (!key) throw std::runtime_error("the TLS key is not a PEM private key");
  // The server's TLS context takes its own references.
  auto server = std::make_unique<httplib::SSLServer>(certificate.get(), key.get());
  if (!server->is_valid()) throw std::runtime_error("the TLS certificate and key do not belong together");
  return server;
}

std::string UrlHost(const std::string& host) {
  return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

bool IsInside(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto [rootEnd, pathAt] = std::mismatch(root.begin(), root.end(), path.begin(), path.end());
  return rootEnd == root.end();
}

// The bytes [first, last] of a file of the given size that a single range
// asks for. No value: serve the whole file (no range, several ranges, or an
// invalid one, which a server may ignore). first > last: not satisfiable.
struct ByteSpan {
  std::uint64_t first = 0, last = 0;
  bool satisfiable() const { return first <= last; }
};

std::optional<ByteSpan> RequestedSpan(const httplib::Ranges& ranges, std::uint64_t size) {
  if (ranges.size() != 1) return std::nullopt;
  auto [first, last] = ranges.front();
  const ByteSpan unsatisfiable{1, 0};
  if (first < 0) {  // the last N bytes
    if (last <= 0 || size == 0) return unsatisfiable;
    auto count = std::min<std::uint64_t>(static_cast<std::uint64_t>(last), size);
    return ByteSpan{size - count, size - 1};
  }
  if (last >= 0 && last < first) return std::nullopt;
  if (static_cast<std::uint64_t>(first) >= size) return unsatisfiable;
  std::uint64_t end = last < 0 ? size - 1 : std::min<std::uint64_t>(static_cast<std::uint64_t>(last), size - 1);
  return ByteSpan{static_cast<std::uint64_t>(first), end};
}

const char* ReasonPhrase(int status) {
  switch (status) {
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    default: return "Error";
  }
}

void SetError(httplib::Response& response, int status) {
  response.status = status;
  response.set_content(std::to_string(status) + " " + ReasonPhrase(status) + "\n", "text/plain");
}

// The decoded path with control characters written as %XX again, so that
// one request stays one log line.
std::string PrintablePath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F) {
      text += '%';
      text += kHex[c >> 4];
      text += kHex[c & 0x0F];
    } else {
      text += static_cast<char>(c);
    }
  }
  return text;
}

// An open file descriptor shared by a response and its content provider.
using SharedFd = std::shared_ptr<const int>;

SharedFd ShareFd(int fd) {
  return SharedFd(new int(fd), [](const int* owned) {
    ::close(*owned);
    delete owned;
  });
}

// Up to length bytes at offset; fewer only when the file ends first.
std::size_t ReadAt(int fd, char* into, std::size_t length, std::uint64_t offset) {
  std::size_t done = 0;
  while (done < length) {
    ssize_t got = ::pread(fd, into + done, length - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<std::size_t>(got);
  }
  return done;
}

// Answers with [offset, offset + length) of the open file: a small span in
// one piece with the headers, a larger one streamed block by block.
void ServeFileSpan(httplib::Response& response, const SharedFd& file, std::uint64_t offset, std::uint64_t length) {
  if (length <= kReadBlock) {
    std::string body(static_cast<std::size_t>(length), '\0');
    if (ReadAt(*file, body.data(), body.size(), offset) != body.size()) {
      SetError(response, 404);  // the file shrank since it was opened
      return;
    }
    response.set_content(std::move(body), kContentType);
    return;
  }
  response.set_content_provider(
      static_cast<std::size_t>(length), kContentType,
      [file, offset](std::size_t at, std::size_t wanted, httplib::DataSink& sink) {
        std::vector<char> buffer(std::min(wanted, kReadBlock));
        std::size_t got = ReadAt(*file, buffer.data(), buffer.size(), offset + at);
        if (got == 0) return false;  // the file shrank while being served
        return sink.write(buffer.data(), got);
      });
}

// openat2 confined below the root folder; symbolic links are followed while
// they stay inside. -1 with errno.
int OpenBeneath(int rootFd, const std::string& relative) {
  open_how how{};
  how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
  how.resolve = RESOLVE_BENEATH;
  return static_cast<int>(::syscall(SYS_openat2, rootFd, relative.c_str(), &how, sizeof how));
}

}  // namespace

// What a request path names below the root.
struct StaticFileServer::Target {
  int status = 200;  // 200, or 403 / 404
  std::shared_ptr<const int> file;  // the open file when 200
  std::uint64_t size = 0;
};

StaticFileServer::StaticFileServer(Options options) : options_(std::move(options)) {
  std::error_code error;
  canonicalRoot_ = std::filesystem::canonical(options_.root, error);
  if (error || !std::filesystem::is_directory(canonicalRoot_)) {
    throw std::runtime_error("root folder " + options_.root.string() + " does not exist or is not a folder");
  }
  rootFd_ = ::open(canonicalRoot_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (!options_.logFile.empty()) {
    logFile_.open(options_.logFile, std::ios::app);
    if (!logFile_) throw std::runtime_error("cannot open log file " + options_.logFile.string());
  }

  server_ = options_.tls ? MakeTlsServer(*options_.tls) : std::make_unique<httplib::Server>();
  // Short keep-alive, so that stopping does not wait long for idle connections.
  server_->set_keep_alive_timeout(1);
  // Small responses go out at once instead of waiting for the client's
  // delayed acknowledgement of the previous one.
  server_->set_tcp_nodelay(true);
  // A client that fetches many files keeps its connection (cpp-httplib
  // closes it after 5 requests by default).
  server_->set_keep_alive_max_count(10000);
  // Every GET (and HEAD) is a file, answered before the router's regular
  // expressions are tried; other methods find no route.
  server_->set_pre_routing_handler([this](const httplib::Request& request, httplib::Response& response) {
    if (request.method != "GET" && request.method != "HEAD") return httplib::Server::HandlerResponse::Unhandled;
    if (options_.delay.count() > 0) std::this_thread::sleep_for(options_.delay);
    Handle(request, response);
    return httplib::Server::HandlerResponse::Handled;
  });
  server_->set_logger([this](const httplib::Request& request, const httplib::Response& response) {
    LogRequest(request, response);
  });

  // The port is ours alone: no SO_REUSEPORT, which would let a second server
  // share it and take turns with the first at answering.
  server_->set_socket_options(ReuseAddressOnly);
  if (options_.port == 0) {
    port_ = server_->bind_to_any_port(options_.host);
  } else if (server_->bind_to_port(options_.host, options_.port)) {
    port_ = options_.port;
  }
  if (port_ <= 0) {
    if (options_.port != 0 && PortInUse(options_.host, options_.port))
      throw std::runtime_error("port " + std::to_string(options_.port) + " is in use");
    throw std::runtime_error("cannot listen on " + UrlHost(options_.host) + ":" + std::to_string(options_.port));
  }
}

StaticFileServer::~StaticFileServer() {
  if (rootFd_ >= 0) ::close(rootFd_);
}

std::string StaticFileServer::BaseUrl() const {
  return std::string(options_.tls ? "https" : "http") + "://" + UrlHost(options_.host) + ":" + std::to_string(port_) +
         "/";
}

bool StaticFileServer::Run() { return server_->listen_after_bind(); }

void StaticFileServer::Stop() { server_->stop(); }

bool StaticFileServer::IsRunning() const { return server_->is_running(); }

StaticFileServer::Target StaticFileServer::Resolve(const std::string& requestPath) const {
  std::string relative = requestPath.substr(std::min(requestPath.find_first_not_of('/'), requestPath.size()));
  std::string refusal = engine::SafePath::Check(relative);
  if (relative.empty() || refusal == "names the root folder itself") return {404, {}, 0};
  if (!refusal.empty()) return {403, {}, 0};

  // The kernel resolves the name below the root in one call. A link it does
  // not follow (one that leaves the root, or an absolute one that may well
  // stay inside it) is decided by the path it leads to.
  int fd = rootFd_ >= 0 ? OpenBeneath(rootFd_, relative) : -1;
  if (fd < 0 && (errno == ENOENT || errno == ENOTDIR)) return {404, {}, 0};
  if (fd < 0) {
    std::error_code error;
    auto file = std::filesystem::canonical(engine::SafePath::Join(canonicalRoot_, relative), error);
    if (error) return {404, {}, 0};
    // A symbolic link may lead out of the root even when the name does not.
    if (!IsInside(file, canonicalRoot_)) return {403, {}, 0};
    fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return {404, {}, 0};
  }
  auto file = ShareFd(fd);
  struct stat facts {};
  if (::fstat(fd, &facts) != 0 || !S_ISREG(facts.st_mode)) return {404, {}, 0};
  return {200, std::move(file), static_cast<std::uint64_t>(facts.st_size)};
}

void StaticFileServer::Handle(const httplib::Request& request, httplib::Response& response) const {
  // Ranges are answered here, clamped to the file. cpp-httplib would apply
  // the parsed ranges again, without clamping them; the request object is its
  // own non-const one, so clearing them is well-defined.
  httplib::Ranges ranges = request.ranges;
  const_cast<httplib::Request&>(request).ranges.clear();

  Target target = Resolve(request.path);
  if (target.status != 200) {
    SetError(response, target.status);
    return;
  }
  response.set_header("Accept-Ranges", "bytes");
  std::optional<ByteSpan> span = RequestedSpan(ranges, target.size);
  if (!span) {
    response.status = 200;
    ServeFileSpan(response, target.file, 0, target.size);
    return;
  }
  if (!span->satisfiable()) {
    SetError(response, 416);
    response.set_header("Content-Range", "bytes */" + std::to_string(target.size));
    return;
  }
  response.status = 206;
  response.set_header("Content-Range", "bytes " + std::to_string(span->first) + "-" + std::to_string(span->last) +
                                           "/" + std::to_string(target.size));
  ServeFileSpan(response, target.file, span->first, span->last - span->first + 1);
}

void StaticFileServer::LogRequest(const httplib::Request& request, const httplib::Response& response) {
  std::size_t bytes = 0;
  if (request.method != "HEAD") bytes = response.body.empty() ? response.content_length_ : response.body.size();
  std::string line = request.method + " " + PrintablePath(request.path) + " " + std::to_string(response.status) + " " +
                     std::to_string(bytes) + "\n";
  std::lock_guard lock(logMutex_);
  std::ostream& out = logFile_.is_open() ? static_cast<std::ostream&>(logFile_) : std::cerr;
  out << line << std::flush;
}

}  // namespace qz
