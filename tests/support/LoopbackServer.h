#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// An HTTP or HTTPS server on 127.0.0.1 at a free port, for tests. It serves
// a folder and/or handlers, and can be told to misbehave on given paths. It
// starts in the constructor and stops in the destructor. With TLS, its
// certificate is signed by a CA generated for this server; caFile() is that
// CA's PEM file, for clients that should trust it.
class LoopbackServer {
 public:
  enum class Tls { Off, On };

  explicit LoopbackServer(Tls tls = Tls::Off);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // GET requests below mount are answered with the files below root.
  void ServeFolder(const std::filesystem::path& root, const std::string& mount = "/");
  // cpp-httplib handlers; patterns are regular expressions of the path.
  void Get(const std::string& pattern, httplib::Server::Handler handler);
  void Post(const std::string& pattern, httplib::Server::Handler handler);

  // Faults, each for one exact path, answering instead of folder or handler.
  void RespondWithStatus(const std::string& path, int status);
  // Announces all of body, sends bytesBeforeReset of it, then resets the connection.
  void ResetAfter(const std::string& path, std::string body, std::size_t bytesBeforeReset);
  // Announces a Content-Length of announcedLength, sends body (shorter), then closes.
  void TruncateBody(const std::string& path, std::string body, std::size_t announcedLength);
  // Waits before answering that path (whatever answers it).
  void Delay(const std::string& path, std::chrono::milliseconds delay);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https with TLS).
  std::string Url(const std::string& path = "/") const;
  // PEM file of the CA that signed the server's certificate (TLS only).
  const std::filesystem::path& caFile() const { return caFile_; }

  // Paths requested so far, in arrival order.
  std::vector<std::string> RequestedPaths() const;
  // The most requests that were being answered at the same time.
  int maxConcurrentRequests() const { return maxConcurrent_.load(); }

 private:
  struct Fault {
    enum class Kind { None, Status, Reset, Truncate } kind = Kind::None;
    int status = 0;
    std::string body;
    std::size_t count = 0;  // bytes before reset / announced length
    std::chrono::milliseconds delay{0};
  };

  httplib::Server::HandlerResponse BeforeRouting(const httplib::Request& request, httplib::Response& response);
  void AfterResponse();
  void SleepUnlessStopping(std::chrono::milliseconds delay) const;

  TempDir dir_;
  std::unique_ptr<httplib::Server> server_;
  std::filesystem::path caFile_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;
  std::map<std::string, Fault> faults_;
  std::vector<std::string> requestedPaths_;
  std::atomic<bool> stopping_{false};
  std::atomic<int> concurrent_{0};
  std::atomic<int> maxConcurrent_{0};
};

}  // namespace testsupport
