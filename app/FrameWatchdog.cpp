/*
 * Runs a thread that sleeps on a condition variable until Stop sets the flag or the limit passes;
 * only the latter leads to onExpiry and the end of the process.
 */
#include "FrameWatchdog.h"

#include <chrono>
#include <cstdlib>

FrameWatchdog::FrameWatchdog(double seconds, int exitStatus, std::function<void()> onExpiry) {
  thread_ = std::thread([this, seconds, exitStatus, onExpiry = std::move(onExpiry)] {
    std::unique_lock lock(mutex_);
    if (wake_.wait_for(lock, std::chrono::duration<double>(seconds), [this] { return stopped_; })) return;
    onExpiry();
    // Ends the process without running destructors or exit handlers, which could wait for the
    // stuck main thread.
    std::_Exit(exitStatus);
  });
}

FrameWatchdog::~FrameWatchdog() { Stop(); }

void FrameWatchdog::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}
