#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace testsupport {

// A real FTP server (vsftpd) on 127.0.0.1 at a free port, for tests. Each
// server gets a local account of its own, made with useradd and a random
// password and removed again when the server stops; the account is locked
// into root(), so the paths it sees start there. It needs root (PAM checks
// the account's password); WhyUnavailable() says why it cannot run otherwise.
class FtpServer {
 public:
  // Empty when a server can be started here, else the reason (for GTEST_SKIP).
  static std::string WhyUnavailable();

  FtpServer();  // throws std::runtime_error when vsftpd does not come up
  ~FtpServer();
  FtpServer(const FtpServer&) = delete;
  FtpServer& operator=(const FtpServer&) = delete;

  // "127.0.0.1:PORT", as an FTP host setting.
  std::string host() const;
  const std::string& userName() const { return userName_; }
  const std::string& password() const { return password_; }
  // The folder that the account sees as "/".
  const std::filesystem::path& root() const { return root_; }
  // Makes a folder below root() that the account may write to.
  std::filesystem::path MakeFolder(const std::string& relativePath) const;

  // The FTP commands received so far, in order ("MKD Data", "STOR a.txt").
  std::vector<std::string> CommandsReceived() const;

 private:
  void CreateAccount();
  void WriteConfig(const std::filesystem::path& config) const;
  // Starts vsftpd and waits until it accepts connections; false if it exited.
  bool Start(const std::filesystem::path& config);

  TempDir dir_;
  std::filesystem::path root_;
  std::filesystem::path log_;
  std::string userName_;
  std::string password_;
  bool accountCreated_ = false;
  int port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace testsupport
