/*
 * Runs a cpp-httplib server on its own thread and changes its behaviour path by path. A request
 * first meets BeforeRouting(), which notes the path, waits while it is held, copies its Fault and
 * sleeps for its delay; it then answers by itself or lets the library go on to the registered
 * handlers and folders. Server threads and the test share the faults, the noted paths and
 * stopping_ under mutex_, and changed_ wakes those who wait. InFlight objects keep the running and
 * the highest number of requests at work.
 */
#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>
#include <stdexcept>

#include "engine/CertificateAuthority.h"

namespace testsupport {
namespace {

std::string AddressText(const sockaddr_in& address) {
  char text[INET_ADDRSTRLEN] = {};
  return inet_ntop(AF_INET, &address.sin_addr, text, sizeof text) ? text : "";
}

// The accepted socket of one connection, found among the process's
// descriptors by both its ends, so that a fault can reset it: cpp-httplib
// does not hand its sockets to handlers. While the request is being answered
// its connection is open, so exactly one socket has these two ends.
int FindConnectionSocket(int serverPort, const std::string& remoteAddress, int remotePort) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    // The entries of this folder are named by descriptor number, so the name converts directly.
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    // Files and pipes fail here and are passed over, and the listening socket fails the next test
    // because it has no peer.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 || peer.sin_family != AF_INET) continue;
    // Both ends are needed. If the client runs in this process too, its own socket has the same
    // two ports, but the other way round, and must not be taken.
    if (ntohs(local.sin_port) == serverPort && AddressText(local) == "127.0.0.1" && ntohs(peer.sin_port) == remotePort &&
        AddressText(peer) == remoteAddress) {
      return fd;
    }
  }
  return -1;
}

// Resets the connection now. On Linux, "connecting" an established TCP
// socket to AF_UNSPEC disconnects it with a reset; the descriptor stays valid
// for the server to close as usual.
void ResetConnection(int fd) {
  sockaddr unspecified{};
  unspecified.sa_family = AF_UNSPEC;
  connect(fd, &unspecified, sizeof unspecified);
}

}  // namespace

LoopbackServer::InFlight::InFlight(LoopbackServer& server) : server_(server) {
  int now = server_.concurrent_.fetch_add(1) + 1;
  // Raises the maximum without a lock. A failed exchange loads the current maximum into seen, and
  // the loop ends once that is not below now: with now at 3 and a maximum of 2 it stores 3, but if
  // another thread has stored 4 meanwhile it leaves that alone.
  for (int seen = server_.maxConcurrent_.load(); now > seen && !server_.maxConcurrent_.compare_exchange_weak(seen, now);) {
  }
}

LoopbackServer::InFlight::~InFlight() { server_.concurrent_.fetch_sub(1); }

LoopbackServer::LoopbackServer(Tls tls) {
  if (tls == Tls::On) {
    // Each TLS server makes its own authority and has it issue the server's certificate. A client
    // can verify the server only with the file at caFile_, which exists only in this mode.
    auto authority = engine::CertificateAuthority::Generate("qz test CA");
    auto server = authority.IssueServerCertificate();
    caFile_ = dir_ / "ca.pem";
    engine::CertificateAuthority::WritePem(caFile_, authority.certificatePem(), false);
    engine::CertificateAuthority::WritePem(dir_ / "server.pem", server.certificatePem, false);
    engine::CertificateAuthority::WritePem(dir_ / "server.key", server.privateKeyPem, true);
    server_ = std::make_unique<httplib::SSLServer>((dir_ / "server.pem").c_str(), (dir_ / "server.key").c_str());
    scheme_ = "https";
  } else {
    server_ = std::make_unique<httplib::Server>();
    scheme_ = "http";
  }
  // The library's constructors report a certificate or key they cannot load through is_valid(),
  // not by throwing.
  if (!server_->is_valid()) throw std::runtime_error("LoopbackServer: cannot set up the " + scheme_ + " server");
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return BeforeRouting(request, response); });
  // One request per connection: no connection sits idle when the server
  // stops. A fresh connection is given plenty of time for its request,
  // however busy the machine is.
  server_->set_keep_alive_max_count(1);
  server_->set_keep_alive_timeout(5);
  // Binding is done here and not on the new thread, so port_ is known before listening starts and
  // Url() can use it.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("LoopbackServer: cannot bind 127.0.0.1");
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) throw std::runtime_error("LoopbackServer: server did not start");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

LoopbackServer::~LoopbackServer() {
  {
    // The flag changes under the mutex so that a thread which has just tested it, but does not
    // sleep yet, cannot miss the wake-up.
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  // Waking comes before the stop and the join: a request still held or delayed would otherwise
  // keep its thread, and with it the listening thread, from finishing.
  changed_.notify_all();
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::ServeFolder(const std::filesystem::path& root, const std::string& mount) {
  // The library refuses a folder that does not exist, which becomes an exception here.
  if (!server_->set_mount_point(mount, root.string())) {
    throw std::runtime_error("LoopbackServer: cannot serve folder " + root.string());
  }
}

void LoopbackServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Get(pattern, Counted(std::move(handler)));
}

void LoopbackServer::Post(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Post(pattern, Counted(std::move(handler)));
}

httplib::Server::Handler LoopbackServer::Counted(httplib::Server::Handler handler) {
  return [this, handler = std::move(handler)](const httplib::Request& request, httplib::Response& response) {
    // The guard in BeforeRouting() ends when that function returns, so a handler needs one of its
    // own to be counted while it runs. A file served from a mounted folder is counted only during
    // BeforeRouting().
    InFlight inFlight(*this);
    handler(request, response);
  };
}

void LoopbackServer::RespondWithStatus(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  // The entry is made or changed in place, so a delay or hold set earlier for the path stays. The
  // kind is replaced: of RespondWithStatus(), ResetAfter() and TruncateBody(), the last call for a
  // path decides.
  auto& fault = faults_[path];
  fault.kind = Fault::Kind::Status;
  fault.status = status;
}

void LoopbackServer::ResetAfter(const std::string& path, std::string body, std::size_t bytesBeforeReset) {
  std::lock_guard lock(mutex_);
  auto& fault = faults_[path];
  fault.kind = Fault::Kind::Reset;
  fault.body = std::move(body);
  // Measured on fault.body, since body has been moved from; the cap keeps the later write inside
  // the text.
  fault.count = std::min(bytesBeforeReset, fault.body.size());
}

void LoopbackServer::TruncateBody(const std::string& path, std::string body, std::size_t announcedLength) {
  // An equal length would make a complete, correct answer. With a body of 10 bytes and 25
  // announced, the client is left 15 bytes short.
  if (announcedLength <= body.size()) throw std::invalid_argument("TruncateBody: announced length must exceed the body");
  std::lock_guard lock(mutex_);
  auto& fault = faults_[path];
  fault.kind = Fault::Kind::Truncate;
  fault.body = std::move(body);
  fault.count = announcedLength;
}

void LoopbackServer::Delay(const std::string& path, std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  faults_[path].delay = delay;
}

void LoopbackServer::Hold(const std::string& path) {
  std::lock_guard lock(mutex_);
  faults_[path].held = true;
}

void LoopbackServer::Release(const std::string& path) {
  {
    std::lock_guard lock(mutex_);
    faults_[path].held = false;
  }
  changed_.notify_all();
}

std::string LoopbackServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::RequestedPaths() const {
  std::lock_guard lock(mutex_);
  return requestedPaths_;
}

void LoopbackServer::SleepUnlessStopping(std::chrono::milliseconds delay) {
  if (delay.count() <= 0) return;
  std::unique_lock lock(mutex_);
  // Sleeps on the condition, not the clock alone, so that the destructor can cut the delay short.
  // A wake-up meant for another path finds stopping_ false and the wait goes on for the time left.
  changed_.wait_for(lock, delay, [this] { return stopping_; });
}

void LoopbackServer::WaitWhileHeld(const std::string& path) {
  std::unique_lock lock(mutex_);
  // The entry is looked up again at each wake-up because the map can change while the lock is
  // given up. A path without an entry is not held.
  changed_.wait(lock, [&] {
    auto it = faults_.find(path);
    return stopping_ || it == faults_.end() || !it->second.held;
  });
}

LoopbackServer::Fault LoopbackServer::Admit(const std::string& path) {
  {
    // Noted before the wait, so a test can see in RequestedPaths() that a held request has arrived
    // and only then release it. The lock is given up in between because WaitWhileHeld() takes it
    // itself.
    std::lock_guard lock(mutex_);
    requestedPaths_.push_back(path);
  }
  WaitWhileHeld(path);
  // The fault is read after the wait, so one that is set while the request is held still applies
  // to it. The caller gets a copy and needs no lock to use it.
  std::lock_guard lock(mutex_);
  auto it = faults_.find(path);
  return it != faults_.end() ? it->second : Fault{};
}

httplib::Server::HandlerResponse LoopbackServer::BeforeRouting(const httplib::Request& request,
                                                               httplib::Response& response) {
  InFlight inFlight(*this);
  Fault fault = Admit(request.path);
  SleepUnlessStopping(fault.delay);

  switch (fault.kind) {
    case Fault::Kind::None:
      // Unhandled sends the request on to the normal handlers; Handled ends it with the response
      // filled in here.
      return httplib::Server::HandlerResponse::Unhandled;
    case Fault::Kind::Status:
      response.status = fault.status;
      response.set_content("status " + std::to_string(fault.status) + " for " + request.path, "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    case Fault::Kind::Reset: {
      // The provider runs after this function has returned and its local fault is gone, so the
      // text lives in a shared pointer that the provider holds.
      auto body = std::make_shared<std::string>(fault.body);
      std::size_t before = fault.count;
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [body, before, serverPort = port_, remoteAddress = request.remote_addr, remotePort = request.remote_port](
              std::size_t offset, std::size_t, httplib::DataSink& sink) {
            // The library calls again with the offset reached so far. For a body of 100 bytes and
            // a reset after 40, the first call writes 40 and the second, at offset 40, resets the
            // connection and returns false to end the sending.
            if (offset < before) return sink.write(body->data() + offset, before - offset);
            if (int fd = FindConnectionSocket(serverPort, remoteAddress, remotePort); fd >= 0) {
              ResetConnection(fd);
            } else {
              std::fprintf(stderr, "LoopbackServer: no socket to reset for %s:%d; the connection just closes\n",
                           remoteAddress.c_str(), remotePort);
            }
            return false;
          });
      return httplib::Server::HandlerResponse::Handled;
    }
    case Fault::Kind::Truncate: {
      auto body = std::make_shared<std::string>(fault.body);
      response.set_content_provider(
          fault.count, "application/octet-stream",
          [body](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < body->size()) return sink.write(body->data() + offset, body->size() - offset);
            return false;  // the rest never comes; the connection closes
          });
      return httplib::Server::HandlerResponse::Handled;
    }
  }
  return httplib::Server::HandlerResponse::Unhandled;
}

}  // namespace testsupport
