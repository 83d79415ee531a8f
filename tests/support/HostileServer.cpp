/*
 * Plays scripted HTTP answers over raw sockets, with one thread that accepts and one more for each
 * connection. The static functions build Answer values, and Set() and ServeFolder() store what to
 * answer under the mutex. Respond() reads a request, counts its path, gets a copy of the answer
 * from Find() and plays it without holding the lock, so a slow answer does not hold up other
 * connections. The waiting loops look at stopping_ between short waits, and the destructor sets it
 * before joining the threads.
 */
#include "support/HostileServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testsupport {
namespace {

// The length of one wait before a loop looks at stopping_ again, and also the step in which
// Trickle counts its interval.
constexpr int kPollMilliseconds = 50;
// Ends the reading of a request whose header never finishes. The size is checked before each read
// of up to 4096 bytes, so the text can end up slightly longer.
constexpr std::size_t kMaxRequestBytes = 64 * 1024;

std::string Header(int status, std::uint64_t length, bool withLength) {
  std::ostringstream text;
  text << "HTTP/1.1 " << status << (status < 400 ? " OK" : " Error") << "\r\n";
  // Without a length, the client can tell the end of the body only by the connection closing.
  if (withLength) text << "Content-Length: " << length << "\r\n";
  text << "Content-Type: application/octet-stream\r\nConnection: close\r\n\r\n";
  return text.str();
}

// Resets the connection instead of closing it cleanly.
void ResetConnection(int fd) {
  // Lingering switched on with a time of zero makes a later close() drop unsent data and send a
  // reset. This only sets the option; the reset goes out when the thread made in AcceptLoop()
  // closes the descriptor.
  linger hard{1, 0};
  setsockopt(fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
}

}  // namespace

HostileServer::Answer HostileServer::Serve(std::string body, int status) {
  Answer answer;
  answer.kind = Kind::Serve;
  answer.status = status;
  answer.body = std::move(body);
  return answer;
}

HostileServer::Answer HostileServer::Silent() {
  Answer answer;
  answer.kind = Kind::Silent;
  return answer;
}

HostileServer::Answer HostileServer::Trickle(std::uint64_t announcedLength) {
  Answer answer;
  answer.kind = Kind::Trickle;
  answer.announcedLength = announcedLength;
  return answer;
}

HostileServer::Answer HostileServer::Endless(std::uint64_t announcedLength) {
  Answer answer;
  answer.kind = Kind::Endless;
  answer.announcedLength = announcedLength;
  return answer;
}

HostileServer::Answer HostileServer::ResetAfter(std::string body, std::size_t bytesBeforeReset) {
  Answer answer;
  answer.kind = Kind::Reset;
  answer.body = std::move(body);
  // The size is taken from answer.body because body has just been moved from. The cap keeps the
  // count within the body: for 10 bytes, 4 stays 4 and 50 becomes 10.
  answer.count = std::min(bytesBeforeReset, answer.body.size());
  return answer;
}

HostileServer::Answer HostileServer::Redirect(std::string location) {
  Answer answer;
  answer.kind = Kind::Redirect;
  answer.status = 302;
  answer.location = std::move(location);
  return answer;
}

HostileServer::HostileServer() {
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (listener_ < 0) throw std::runtime_error("HostileServer: no socket");
  int yes = 1;
  setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose; the number is read back below, before the thread starts.
  address.sin_port = 0;
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(listener_, 64) != 0)
    throw std::runtime_error("HostileServer: cannot listen on 127.0.0.1");
  socklen_t size = sizeof address;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
  port_ = ntohs(address.sin_port);
  acceptor_ = std::thread([this] { AcceptLoop(); });
}

HostileServer::~HostileServer() {
  stopping_.store(true);
  // The acceptor goes first: once it has ended, no further connection thread can be added to the
  // list.
  acceptor_.join();
  std::vector<std::thread> connections;
  {
    // The threads are moved out so that they can be joined without the lock. Respond() and Find()
    // take the same mutex, and joining under it could wait for ever.
    std::lock_guard lock(mutex_);
    connections.swap(connections_);
  }
  for (std::thread& connection : connections) connection.join();
  ::close(listener_);
}

void HostileServer::ServeFolder(const std::filesystem::path& root, const std::string& mount) {
  std::lock_guard lock(mutex_);
  root_ = root;
  mount_ = mount;
}

void HostileServer::Set(const std::string& path, Answer answer) {
  std::lock_guard lock(mutex_);
  answers_[path] = std::move(answer);
}

std::string HostileServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

int HostileServer::RequestsFor(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = requests_.find(path);
  return it == requests_.end() ? 0 : it->second;
}

void HostileServer::AcceptLoop() {
  while (!stopping_.load()) {
    pollfd waiting{listener_, POLLIN, 0};
    if (::poll(&waiting, 1, kPollMilliseconds) <= 0) continue;
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    // The lock covers the list while it grows. The new thread owns fd and closes it however
    // Respond() returns; the thread object stays in the list until the destructor joins it.
    std::lock_guard lock(mutex_);
    connections_.emplace_back([this, fd] {
      Respond(fd);
      ::close(fd);
    });
  }
}

HostileServer::Answer HostileServer::Find(const std::string& path) const {
  std::lock_guard lock(mutex_);
  // An answer set for the exact path wins over the folder.
  if (auto it = answers_.find(path); it != answers_.end()) return it->second;
  // The path must start with the mount, and the rest is looked up below root_: with "/files/"
  // mounted, "/files/a.bin" reads root_/a.bin. The mount needs its closing slash, since joining a
  // rest that begins with one would discard root_.
  if (!root_.empty() && path.rfind(mount_, 0) == 0) {
    std::ifstream in(root_ / path.substr(mount_.size()), std::ios::binary);
    if (in) return Serve(std::string(std::istreambuf_iterator<char>(in), {}));
  }
  return Serve("not found: " + path, 404);
}

bool HostileServer::SendAll(int fd, const std::string& bytes) const {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    if (stopping_.load()) return false;
    pollfd writable{fd, POLLOUT, 0};
    if (::poll(&writable, 1, kPollMilliseconds) <= 0) continue;
    // send may take only part of the bytes, so the loop goes on from sent. MSG_NOSIGNAL turns a
    // closed peer into an error return; otherwise SIGPIPE could end the whole test process.
    ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

void HostileServer::Respond(int fd) {
  std::string request;
  while (request.find("\r\n\r\n") == std::string::npos && request.size() < kMaxRequestBytes) {
    if (stopping_.load()) return;
    pollfd readable{fd, POLLIN, 0};
    if (::poll(&readable, 1, kPollMilliseconds) <= 0) continue;
    char buffer[4096];
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) return;
    request.append(buffer, static_cast<std::size_t>(n));
  }
  std::istringstream line(request.substr(0, request.find("\r\n")));
  std::string method, target;
  line >> method >> target;
  // "GET /a?x=1 HTTP/1.1" gives the path "/a"; without a question mark the whole target is kept.
  // The method plays no part in choosing the answer.
  const std::string path = target.substr(0, target.find('?'));
  {
    std::lock_guard lock(mutex_);
    // Counted before the answer begins, so a request that is never answered shows up in
    // RequestsFor() too.
    ++requests_[path];
  }
  const Answer answer = Find(path);
  switch (answer.kind) {
    case Kind::Serve:
      SendAll(fd, Header(answer.status, answer.body.size(), true) + answer.body);
      return;
    case Kind::Silent:
      while (!stopping_.load()) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
      return;
    case Kind::Trickle:
      if (!SendAll(fd, Header(200, answer.announcedLength, true))) return;
      for (std::uint64_t sent = 0; sent < answer.announcedLength && !stopping_.load(); ++sent) {
        if (!SendAll(fd, "x")) return;
        // The interval is waited out in steps of 50 ms so that a stop is noticed. It is rounded up
        // to whole steps: 200 ms takes four, 120 ms takes three.
        for (auto waited = std::chrono::milliseconds(0); waited < answer.interval && !stopping_.load();
             waited += std::chrono::milliseconds(kPollMilliseconds))
          std::this_thread::sleep_for(std::chrono::milliseconds(kPollMilliseconds));
      }
      return;
    case Kind::Endless: {
      if (!SendAll(fd, Header(200, answer.announcedLength, answer.announcedLength > 0))) return;
      const std::string piece(64 * 1024, 'A');
      // The announced length does not limit the sending: it ends only when the client is gone or
      // the server stops.
      while (SendAll(fd, piece)) {
      }
      return;
    }
    case Kind::Reset:
      // The header announces the whole body though only count bytes follow, so a client can tell
      // that the answer was cut short. The linger option must be set before Respond() returns,
      // because the close comes right after.
      SendAll(fd, Header(200, answer.body.size(), true) + answer.body.substr(0, answer.count));
      ResetConnection(fd);
      return;
    case Kind::Redirect:
      SendAll(fd, "HTTP/1.1 302 Found\r\nLocation: " + answer.location +
                      "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      return;
  }
}

}  // namespace testsupport
