#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// A plain-HTTP server on 127.0.0.1 at a free port that answers each path the
// way an attacker or a broken server would: silent, trickling, endless,
// resetting, lying about lengths, redirecting. It speaks just enough HTTP/1.1
// for libcurl (one request per connection) and writes raw bytes, so every
// fault is exactly what is asked. Paths without a fault of their own are
// answered from a folder. Every wait inside ends when the server stops, so a
// test never hangs on it; it stops in its destructor.
class HostileServer {
 public:
  enum class Kind {
    Serve,     // status and body with its true Content-Length
    Silent,    // reads the request, then sends nothing at all
    Trickle,   // announces length, then one byte per interval
    Endless,   // sends for ever, announcing length (or none, closing at the end)
    Reset,     // announces body, sends count bytes of it, then resets the connection
    Redirect,  // 302 to location
  };
  struct Answer {
    Kind kind = Kind::Serve;
    int status = 200;
    std::string body;
    std::uint64_t announcedLength = 0;  // Trickle, Endless (0: no Content-Length)
    std::size_t count = 0;              // Reset: bytes before the reset
    std::string location;               // Redirect
    std::chrono::milliseconds interval{200};
  };

  static Answer Serve(std::string body, int status = 200);
  static Answer Silent();
  static Answer Trickle(std::uint64_t announcedLength);
  static Answer Endless(std::uint64_t announcedLength);  // 0: without a length
  static Answer ResetAfter(std::string body, std::size_t bytesBeforeReset);
  static Answer Redirect(std::string location);

  HostileServer();
  ~HostileServer();
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  // Paths (without the query) that no answer is set for are served from root.
  void ServeFolder(const std::filesystem::path& root, const std::string& mount);
  void Set(const std::string& path, Answer answer);

  std::string Url(const std::string& path) const;
  int RequestsFor(const std::string& path) const;

 private:
  void AcceptLoop();
  void Respond(int fd);
  bool SendAll(int fd, const std::string& bytes) const;
  Answer Find(const std::string& path) const;

  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;

  mutable std::mutex mutex_;  // guards everything below
  std::map<std::string, Answer> answers_;
  std::map<std::string, int> requests_;
  std::filesystem::path root_;
  std::string mount_;
  std::vector<std::thread> connections_;
};

}  // namespace testsupport
