/*
 * Starts the built programs as child processes and waits for them with a deadline. RunProgram
 * spawns and waits in one go with standard output discarded, while ServeProcess keeps its child
 * running, reads the first output line through a pipe in the constructor and ends the child later
 * by signal. Both paths finish in WaitForExit, which also reaps the child.
 */
#include "ServeProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/TestSupport.h"

extern char** environ;

namespace apptest {
namespace {

constexpr auto kPatience = std::chrono::seconds(20);

pid_t Spawn(const std::string& name, const std::vector<std::string>& args, const std::filesystem::path& stderrFile,
            int stdoutFd) {
  std::string program = (testsupport::BinDir() / name).string();
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers refer to the strings inside all, so that vector must not change before
  // posix_spawn has returned.
  for (auto& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdoutFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
  else posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) throw std::runtime_error("cannot start " + program);
  return pid;
}

// The exit status, or -1 when the process did not exit normally in time.
int WaitForExit(pid_t pid) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  // Polls without blocking so the deadline can be noticed. After SIGKILL the blocking waitpid
  // collects the child, which would otherwise remain a zombie.
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

}  // namespace

ServeProcess::ServeProcess(const std::vector<std::string>& args, const std::filesystem::path& stderrFile) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) throw std::runtime_error("cannot create a pipe");
  std::vector<std::string> serveArgs{"serve"};
  serveArgs.insert(serveArgs.end(), args.begin(), args.end());
  pid_ = Spawn("qzclient", serveArgs, stderrFile, pipeFds[1]);
  // The parent must give up its write end, or read would never report end of file after the child
  // exits.
  close(pipeFds[1]);
  stdoutFd_ = pipeFds[0];
  ReadFirstLine();
}

ServeProcess::~ServeProcess() {
  if (pid_ > 0) SignalAndWait(SIGKILL);
  if (stdoutFd_ >= 0) close(stdoutFd_);
}

void ServeProcess::ReadFirstLine() {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  std::string text;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd ready{stdoutFd_, POLLIN, 0};
    // The short poll timeout brings the loop back to its deadline check even when the child stays
    // silent.
    if (poll(&ready, 1, 100) <= 0) continue;
    char c = 0;
    if (read(stdoutFd_, &c, 1) != 1) break;  // closed: the program ended
    if (c == '\n') {
      firstLine_ = text;
      return;
    }
    text += c;
  }
}

std::string ServeProcess::BaseUrl() const {
  const std::string prefix = "Serving ";
  if (firstLine_.rfind(prefix, 0) != 0 || firstLine_.back() != '/') return {};
  return firstLine_.substr(prefix.size(), firstLine_.size() - prefix.size() - 1);
}

int ServeProcess::SignalAndWait(int signal) {
  if (pid_ <= 0) return -1;
  kill(pid_, signal);
  int status = WaitForExit(pid_);
  // The process has been reaped and its number may be reused, so the destructor must not signal it
  // again.
  pid_ = -1;
  return status;
}

int RunProgram(const std::string& name, const std::vector<std::string>& args, const std::filesystem::path& stderrFile) {
  return WaitForExit(Spawn(name, args, stderrFile, -1));
}

int RunQzclient(const std::vector<std::string>& args, const std::filesystem::path& stderrFile) {
  return RunProgram("qzclient", args, stderrFile);
}

}  // namespace apptest
