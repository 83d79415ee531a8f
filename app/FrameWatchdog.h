#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Ends the process when the frame loop has not returned within a real-time
// limit, for a frame that never ends (a request that blocks the main thread):
// the loop's own time-out is checked between frames only. On expiry it calls
// onExpiry (which must not touch main-thread objects) and exits with the
// given status; Stop() or the destructor, once the loop has returned, call it off.
class FrameWatchdog {
 public:
  FrameWatchdog(double seconds, int exitStatus, std::function<void()> onExpiry);
  ~FrameWatchdog();
  FrameWatchdog(const FrameWatchdog&) = delete;
  FrameWatchdog& operator=(const FrameWatchdog&) = delete;

  void Stop();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stopped_ = false;
  std::thread thread_;
};
