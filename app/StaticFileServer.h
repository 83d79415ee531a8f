#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace qz {

// Serves the files below a root folder over HTTP or HTTPS (cpp-httplib), for
// development and tests: GET and HEAD of files, single byte ranges, 404 for
// what is missing and 403 for any path that would leave the root (".."
// however encoded, symbolic links pointing outside). Logs one line per
// request: method, path, status, bytes.
class StaticFileServer {
 public:
  struct Tls {
    std::string certificatePem;
    std::string privateKeyPem;
  };

  struct Options {
    std::filesystem::path root;
    std::string host = "127.0.0.1";
    int port = 0;                  // 0: a free port
    std::optional<Tls> tls;        // none: plain HTTP
    std::filesystem::path logFile;  // empty: standard error
    std::chrono::milliseconds delay{0};  // waited before answering each request
  };

  // Binds the port; throws std::runtime_error naming what failed.
  explicit StaticFileServer(Options options);
  ~StaticFileServer();
  StaticFileServer(const StaticFileServer&) = delete;
  StaticFileServer& operator=(const StaticFileServer&) = delete;

  // "http://127.0.0.1:PORT/" (https with TLS).
  std::string BaseUrl() const;
  int port() const { return port_; }

  // Answers requests until Stop(); returns false if listening failed.
  bool Run();
  // From any thread; a no-op unless Run() is serving.
  void Stop();
  bool IsRunning() const;

 private:
  struct Target;

  void Handle(const httplib::Request& request, httplib::Response& response) const;
  Target Resolve(const std::string& requestPath) const;
  void LogRequest(const httplib::Request& request, const httplib::Response& response);

  Options options_;
  std::filesystem::path canonicalRoot_;
  int rootFd_ = -1;  // the root, opened once for resolving every request below it
  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::mutex logMutex_;
  std::ofstream logFile_;
};

}  // namespace qz
