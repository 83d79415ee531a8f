/*
 * Runs Xvfb as a child process that picks its own display number and reports it through a pipe,
 * and stops it on destruction.
 */
#include "VirtualDisplay.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace rendertest {

VirtualDisplay::VirtualDisplay(const std::string& screen) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return;
  pid_ = fork();
  if (pid_ == 0) {
    close(pipeFds[0]);
    std::string fd = std::to_string(pipeFds[1]);
    execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
           static_cast<char*>(nullptr));
    _exit(127);
  }
  // With the parent's write end closed, a child that fails to exec ends the read at once instead
  // of after the timeout.
  close(pipeFds[1]);
  std::string number;
  char c;
  pollfd ready{pipeFds[0], POLLIN, 0};
  while (pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
  close(pipeFds[0]);
  if (!number.empty()) display_ = ":" + number;
}

VirtualDisplay::~VirtualDisplay() {
  // Passing -1 on to kill would signal every process it may reach.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  waitpid(pid_, nullptr, 0);
}

}  // namespace rendertest
