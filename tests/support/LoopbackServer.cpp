#include "support/LoopbackServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <stdexcept>

#include "engine/CertificateAuthority.h"

namespace testsupport {
namespace {

int LocalPort(const sockaddr_in& address) { return ntohs(address.sin_port); }

// The accepted socket of one connection, found by its two ports, so that a
// fault can reset it: cpp-httplib does not hand its sockets to handlers.
int FindConnectionSocket(int serverPort, int remotePort) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    int fd = std::stoi(entry.path().filename().string());
    sockaddr_in local{}, peer{};
    socklen_t localSize = sizeof local, peerSize = sizeof peer;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 || local.sin_family != AF_INET) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) continue;
    if (LocalPort(local) == serverPort && LocalPort(peer) == remotePort) return fd;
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

LoopbackServer::LoopbackServer(Tls tls) {
  if (tls == Tls::On) {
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
  if (!server_->is_valid()) throw std::runtime_error("LoopbackServer: cannot set up the " + scheme_ + " server");
  server_->set_pre_routing_handler(
      [this](const httplib::Request& request, httplib::Response& response) { return BeforeRouting(request, response); });
  server_->set_logger([this](const httplib::Request&, const httplib::Response&) { AfterResponse(); });
  // Idle connections close at once, so that stopping never waits for them.
  server_->set_keep_alive_timeout(0);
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
  stopping_.store(true);
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void LoopbackServer::ServeFolder(const std::filesystem::path& root, const std::string& mount) {
  if (!server_->set_mount_point(mount, root.string())) {
    throw std::runtime_error("LoopbackServer: cannot serve folder " + root.string());
  }
}

void LoopbackServer::Get(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Get(pattern, std::move(handler));
}

void LoopbackServer::Post(const std::string& pattern, httplib::Server::Handler handler) {
  server_->Post(pattern, std::move(handler));
}

void LoopbackServer::RespondWithStatus(const std::string& path, int status) {
  std::lock_guard lock(mutex_);
  auto& fault = faults_[path];
  fault.kind = Fault::Kind::Status;
  fault.status = status;
}

void LoopbackServer::ResetAfter(const std::string& path, std::string body, std::size_t bytesBeforeReset) {
  std::lock_guard lock(mutex_);
  auto& fault = faults_[path];
  fault.kind = Fault::Kind::Reset;
  fault.body = std::move(body);
  fault.count = std::min(bytesBeforeReset, fault.body.size());
}

void LoopbackServer::TruncateBody(const std::string& path, std::string body, std::size_t announcedLength) {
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

std::string LoopbackServer::Url(const std::string& path) const {
  return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> LoopbackServer::RequestedPaths() const {
  std::lock_guard lock(mutex_);
  return requestedPaths_;
}

void LoopbackServer::SleepUnlessStopping(std::chrono::milliseconds delay) const {
  auto until = std::chrono::steady_clock::now() + delay;
  while (!stopping_.load() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

void LoopbackServer::AfterResponse() { concurrent_.fetch_sub(1); }

httplib::Server::HandlerResponse LoopbackServer::BeforeRouting(const httplib::Request& request,
                                                               httplib::Response& response) {
  int now = concurrent_.fetch_add(1) + 1;
  for (int seen = maxConcurrent_.load(); now > seen && !maxConcurrent_.compare_exchange_weak(seen, now);) {
  }
  Fault fault;
  {
    std::lock_guard lock(mutex_);
    requestedPaths_.push_back(request.path);
    if (auto it = faults_.find(request.path); it != faults_.end()) fault = it->second;
  }
  SleepUnlessStopping(fault.delay);

  switch (fault.kind) {
    case Fault::Kind::None:
      return httplib::Server::HandlerResponse::Unhandled;
    case Fault::Kind::Status:
      response.status = fault.status;
      response.set_content("status " + std::to_string(fault.status) + " for " + request.path, "text/plain");
      return httplib::Server::HandlerResponse::Handled;
    case Fault::Kind::Reset: {
      int serverPort = port_, remotePort = request.remote_port;
      auto body = std::make_shared<std::string>(fault.body);
      std::size_t before = fault.count;
      response.set_content_provider(
          body->size(), "application/octet-stream",
          [body, before, serverPort, remotePort](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset < before) return sink.write(body->data() + offset, before - offset);
            if (int fd = FindConnectionSocket(serverPort, remotePort); fd >= 0) ResetConnection(fd);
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
