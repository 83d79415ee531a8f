#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// How a program run by RunChild ended.
struct ChildResult {
  int exitCode = -1;        // -1 when killed by a signal
  bool timedOut = false;    // killed because it passed its limit
  long peakRssKiB = 0;      // the child's own peak resident memory (wait4's rusage)
  double seconds = 0;       // wall time from start to end
  std::string standardError;
};

// Runs argv[0] with its arguments and no shell, standard output discarded and
// standard error collected; kills it (SIGKILL) when it passes limit.
ChildResult RunChild(const std::vector<std::string>& argv, std::chrono::milliseconds limit);

// Starts argv without waiting; Wait collects it as RunChild does.
class Child {
 public:
  Child(const std::vector<std::string>& argv, std::filesystem::path standardErrorFile);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  int pid() const { return pid_; }
  ChildResult Wait(std::chrono::milliseconds limit);

 private:
  int pid_ = -1;
  std::filesystem::path standardErrorFile_;
  std::chrono::steady_clock::time_point started_;
  bool collected_ = false;
};

}  // namespace testsupport
