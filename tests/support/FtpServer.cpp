/*
 * Runs vsftpd as a child process on loopback for the life of one object. The constructor checks
 * that the machine can do it, creates a local account, hands it the root folder, then picks a
 * port, writes the configuration and starts the daemon, with a new port for each further attempt.
 * The log file named in the configuration is the way back: CommandsReceived() parses it for what
 * clients sent. The destructor ends the child first and deletes the account last.
 */
#include "support/FtpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testsupport {
namespace {

const char* const kVsftpd = "/usr/sbin/vsftpd";
const char* const kEmptyChrootDir = "/var/run/vsftpd/empty";

std::string RandomText(std::size_t length) {
  static const char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::string text;
  // sizeof counts the terminating NUL as well, so one is taken off: the index runs from 0 to 35
  // over 26 letters and 10 digits.
  for (std::size_t i = 0; i < length; ++i) text += kAlphabet[random() % (sizeof kAlphabet - 1)];
  return text;
}

// A port on 127.0.0.1 that nobody listens on right now.
int FreeLoopbackPort() {
  int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0) throw std::runtime_error("FtpServer: cannot create a socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port in address is still 0 here, which makes bind pick an unused one; getsockname then
  // writes the chosen number back into address.
  bool bound = ::bind(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
               ::getsockname(socketFd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(socketFd);
  if (!bound) throw std::runtime_error("FtpServer: cannot find a free port on 127.0.0.1");
  return ntohs(address.sin_port);
}

bool AcceptsConnections(int port) {
  int socketFd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socketFd < 0) return false;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool connected = ::connect(socketFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(socketFd);
  return connected;
}

// Runs a program and waits for it; input (if any) goes to its stdin.
int RunProgram(const std::vector<std::string>& argv, const std::string& input = {}) {
  // Each argument is put in single quotes for the shell that popen starts, so an argument must not
  // contain a single quote. The generated user names keep to this: they hold only lower-case
  // letters, digits and a hyphen.
  std::string command;
  for (const auto& arg : argv) command += "'" + arg + "' ";
  command += ">/dev/null 2>&1";
  FILE* pipe = ::popen(command.c_str(), "w");
  if (!pipe) return -1;
  if (!input.empty()) std::fwrite(input.data(), 1, input.size(), pipe);
  // pclose closes the program's stdin before it waits, so a program that reads to the end of its
  // input, such as chpasswd, can finish. A program ended by a signal has no exit status and counts
  // as -1.
  int status = ::pclose(pipe);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::string FtpServer::WhyUnavailable() {
  if (::access(kVsftpd, X_OK) != 0) return std::string("vsftpd is not installed at ") + kVsftpd;
  if (::geteuid() != 0) {
    return "the vsftpd fixture needs root: it logs in a local account made with useradd, whose password "
           "only a privileged server can check (running as uid " +
           std::to_string(::geteuid()) + ")";
  }
  if (!std::filesystem::is_directory(kEmptyChrootDir)) {
    return std::string("vsftpd's empty chroot folder ") + kEmptyChrootDir + " is missing";
  }
  return {};
}

// root_ and log_ are built from dir_, so dir_ has to stay declared before them in the class.
FtpServer::FtpServer() : root_(dir_ / "root"), log_(dir_ / "vsftpd.log") {
  if (std::string reason = WhyUnavailable(); !reason.empty()) throw std::runtime_error("FtpServer: " + reason);
  CreateAccount();
  // The account must be able to reach its root below our private folder.
  std::filesystem::permissions(dir_.path(), std::filesystem::perms::owner_all | std::filesystem::perms::group_exec |
                                                std::filesystem::perms::others_exec);
  // The empty path stands for root_ itself: this creates it and gives it to the account, which is
  // why CreateAccount() has to come first.
  MakeFolder("");
  auto config = dir_ / "vsftpd.conf";
  // Another program may take the free port before vsftpd binds it: try again.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = FreeLoopbackPort();
    WriteConfig(config);
    if (Start(config)) return;
  }
  throw std::runtime_error("FtpServer: vsftpd did not start listening on 127.0.0.1 (log: " + log_.string() + ")");
}

FtpServer::~FtpServer() {
  // Only a real child is signalled: Start() sets pid_ to -1 once it has reaped one, and kill with
  // -1 would reach every process that the caller may signal. Waiting for the child means that the
  // daemon is gone before its account is deleted.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
  }
  if (accountCreated_) RunProgram({"userdel", userName_});
}

void FtpServer::CreateAccount() {
  userName_ = "qzftp-" + RandomText(8);
  password_ = RandomText(20);
  // Home "/" so that the login's change to the home folder succeeds; the
  // session is then moved into local_root and locked there.
  if (RunProgram({"useradd", "--no-create-home", "--home-dir", "/", "--shell", "/bin/sh", userName_}) != 0) {
    throw std::runtime_error("FtpServer: useradd " + userName_ + " failed");
  }
  // Set only after useradd succeeded, so the destructor never deletes an account that this object
  // did not make. chpasswd then takes "name:password" on its stdin, which keeps the password off
  // the command line.
  accountCreated_ = true;
  if (RunProgram({"chpasswd"}, userName_ + ":" + password_ + "\n") != 0) {
    throw std::runtime_error("FtpServer: chpasswd for " + userName_ + " failed");
  }
}

std::filesystem::path FtpServer::MakeFolder(const std::string& relativePath) const {
  auto folder = relativePath.empty() ? root_ : root_ / relativePath;
  std::filesystem::create_directories(folder);
  // Walks from the new folder up to root_ and changes the owner of each level, because the levels
  // that create_directories adds belong to the user running the test. For "a/b" that is root/a/b,
  // root/a and root. The loop ends only at root_, so relativePath must lead to a place below it.
  for (auto path = folder;; path = path.parent_path()) {
    passwd* account = ::getpwnam(userName_.c_str());
    if (!account || ::chown(path.c_str(), account->pw_uid, account->pw_gid) != 0) {
      throw std::runtime_error("FtpServer: cannot hand " + path.string() + " to " + userName_);
    }
    if (path == root_) break;
  }
  return folder;
}

void FtpServer::WriteConfig(const std::filesystem::path& config) const {
  std::ofstream out(config);
  // Some settings carry the rest of the class. background=NO keeps the spawned process as the
  // listener, so pid_ stays the right one to watch and stop. allow_writeable_chroot=YES is needed
  // because the account owns the folder it is locked into. log_ftp_protocol=YES, with
  // xferlog_std_format=NO, puts the commands that CommandsReceived() looks for into the log.
  out << "listen=YES\n"
         "listen_ipv6=NO\n"
         "listen_address=127.0.0.1\n"
         "listen_port="
      << port_ << "\n"
      << "background=NO\n"
         "seccomp_sandbox=NO\n"
         "anonymous_enable=NO\n"
         "local_enable=YES\n"
         "write_enable=YES\n"
         "local_umask=022\n"
         "chroot_local_user=YES\n"
         "allow_writeable_chroot=YES\n"
         "local_root="
      << root_.string() << "\n"
      << "userlist_enable=NO\n"
         "pasv_enable=YES\n"
         "pasv_address=127.0.0.1\n"
         "xferlog_enable=YES\n"
         "xferlog_std_format=NO\n"
         "log_ftp_protocol=YES\n"
         "vsftpd_log_file="
      << log_.string() << "\n";
  if (!out) throw std::runtime_error("FtpServer: cannot write " + config.string());
}

bool FtpServer::Start(const std::filesystem::path& config) {
  // posix_spawn takes pointers to mutable characters, so both texts are held in local strings that
  // outlive the call.
  std::string program = kVsftpd, configArg = config.string();
  std::vector<char*> argv{program.data(), configArg.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  int spawned = ::posix_spawn(&pid_, kVsftpd, &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) throw std::runtime_error(std::string("FtpServer: cannot start ") + kVsftpd);

  // Waits up to ten seconds, trying a connection about every 20 ms. Reaching the deadline counts
  // like an early exit: the child is ended and reaped, and the constructor may try another port.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    if (AcceptsConnections(port_)) return true;
    int status = 0;
    // With WNOHANG this returns the child's id only once it has ended, and reaps it too. The id
    // may then be reused by the system, so pid_ is cleared at once.
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(pid_, SIGTERM);
  ::waitpid(pid_, nullptr, 0);
  pid_ = -1;
  return false;
}

std::string FtpServer::host() const { return "127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> FtpServer::CommandsReceived() const {
  // Lines look like: ... FTP command: Client "127.0.0.1", "MKD Data"
  static const std::string kMark = "FTP command: Client \"";
  std::vector<std::string> commands;
  std::ifstream in(log_);
  std::string line;
  while (std::getline(in, line)) {
    auto mark = line.find(kMark);
    if (mark == std::string::npos) continue;
    auto open = line.find(", \"", mark + kMark.size());
    if (open == std::string::npos || line.back() != '"') continue;
    // The 3 skips the comma, space and quote at open; the 4 takes off those three and the closing
    // quote. With open at 50 and "MKD Data" after it, the line is 62 long, and 62 - 50 - 4 = 8
    // characters are kept.
    commands.push_back(line.substr(open + 3, line.size() - open - 4));
  }
  return commands;
}

}  // namespace testsupport
