/*
 * Starts a program without a shell and collects its exit code, run time, peak memory and standard
 * error. The constructor spawns the process, and Wait polls until it ends or passes its limit,
 * then reads the standard error file. A Child destroyed without Wait kills and reaps its process.
 */
#include "support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <thread>

#include "support/TestSupport.h"

extern char** environ;

namespace testsupport {

Child::Child(const std::vector<std::string>& argv, std::filesystem::path standardErrorFile)
    : standardErrorFile_(std::move(standardErrorFile)) {
  // posix_spawn expects a null-terminated array of pointers; these point into argv, which outlives
  // the call.
  std::vector<char*> arguments;
  for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
  arguments.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, standardErrorFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0644);
  // Taken before the spawn, so the time limit and the reported seconds run from the start and not
  // from the call to Wait.
  started_ = std::chrono::steady_clock::now();
  int failed = posix_spawn(&pid_, arguments[0], &actions, nullptr, arguments.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) throw std::runtime_error("cannot start " + argv[0]);
}

Child::~Child() {
  if (collected_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  ::waitpid(pid_, nullptr, 0);
}

ChildResult Child::Wait(std::chrono::milliseconds limit) {
  ChildResult result;
  const auto deadline = started_ + limit;
  int status = 0;
  rusage usage{};
  for (;;) {
    // WNOHANG returns at once while the child runs, which leaves room for the deadline check.
    pid_t ended = ::wait4(pid_, &status, WNOHANG, &usage);
    if (ended == pid_) break;
    if (std::chrono::steady_clock::now() > deadline) {
      result.timedOut = true;
      ::kill(pid_, SIGKILL);
      ::wait4(pid_, &status, 0, &usage);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  collected_ = true;
  result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.peakRssKiB = usage.ru_maxrss;
  result.standardError = ReadFile(standardErrorFile_);
  return result;
}

ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit) {
  // Declared before the child, so the folder outlives it and Wait can still read the file.
  TempDir dir;
  Child child(argv, dir / "stderr.txt");
  return child.Wait(limit);
}

}  // namespace testsupport
