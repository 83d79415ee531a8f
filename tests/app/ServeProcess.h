#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace apptest {

// A running `qzclient serve`, started with the given arguments after
// "serve". Standard error goes to stderrFile. The destructor ends it.
class ServeProcess {
 public:
  ServeProcess(const std::vector<std::string>& args, const std::filesystem::path& stderrFile);
  ~ServeProcess();
  ServeProcess(const ServeProcess&) = delete;
  ServeProcess& operator=(const ServeProcess&) = delete;

  // The first line of standard output (waits up to 20 s; empty if none came).
  const std::string& firstLine() const { return firstLine_; }
  // The URL of a "Serving URL" first line, without its closing "/".
  std::string BaseUrl() const;

  // Sends the signal and waits (up to 20 s) for the exit; the exit status,
  // or -1 when it did not exit normally in time.
  int SignalAndWait(int signal);

 private:
  void ReadFirstLine();

  pid_t pid_ = -1;
  int stdoutFd_ = -1;
  std::string firstLine_;
};

// Runs the built program NAME (qzclient, qzpack) with ARGS to completion and
// gives its exit status (-1 when it did not exit normally within 20 s).
int RunProgram(const std::string& name, const std::vector<std::string>& args, const std::filesystem::path& stderrFile);

// Runs `qzclient ARGS...` to completion and gives its exit status.
int RunQzclient(const std::vector<std::string>& args, const std::filesystem::path& stderrFile);

}  // namespace apptest
