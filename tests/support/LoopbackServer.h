#pragma once

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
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
//
// Every connection carries one request and closes after its answer, so no
// idle connection outlives a test and a client never reuses one that the
// server is about to close.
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
  // Requests for that path wait until Release(path) (or the server stops);
  // they are listed in RequestedPaths() as soon as they arrive.
  void Hold(const std::string& path);
  void Release(const std::string& path);

  int port() const { return port_; }
  // "http://127.0.0.1:PORT" + path (https with TLS).
  std::string Url(const std::string& path = "/") const;
  // PEM file of the CA that signed the server's certificate (TLS only).
  const std::filesystem::path& caFile() const { return caFile_; }

  // Paths requested so far, in arrival order.
  std::vector<std::string> RequestedPaths() const;
  // The most requests that were being answered at the same time: a request
  // counts while the server waits, delays or runs a handler for it, and no
  // longer once its answer has been handed over for sending.
  int maxConcurrentRequests() const { return maxConcurrent_.load(); }

 private:
  struct Fault {
    enum class Kind { None, Status, Reset, Truncate } kind = Kind::None;
    int status = 0;
    std::string body;
    std::size_t count = 0;  // bytes before reset / announced length
    std::chrono::milliseconds delay{0};
    bool held = false;
  };

  // Counts one request being answered for as long as it lives.
  class InFlight {
   public:
    explicit InFlight(LoopbackServer& server);
    ~InFlight();
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

   private:
    LoopbackServer& server_;
  };

  httplib::Server::Handler Counted(httplib::Server::Handler handler);
  httplib::Server::HandlerResponse BeforeRouting(const httplib::Request& request, httplib::Response& response);
  // Lists a request, lets it wait while its path is held, then gives its fault.
  Fault Admit(const std::string& path);
  void WaitWhileHeld(const std::string& path);
  void SleepUnlessStopping(std::chrono::milliseconds delay);

  TempDir dir_;
  std::unique_ptr<httplib::Server> server_;
  std::filesystem::path caFile_;
  std::string scheme_;
  int port_ = 0;
  std::thread thread_;

  mutable std::mutex mutex_;  // guards faults_, requestedPaths_ and stopping_
  std::condition_variable changed_;  // a release, or the server stopping
  std::map<std::string, Fault> faults_;
  std::vector<std::string> requestedPaths_;
  bool stopping_ = false;
  std::atomic<int> concurrent_{0};
  std::atomic<int> maxConcurrent_{0};
};

}  // namespace testsupport
