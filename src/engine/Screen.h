#pragma once

namespace engine {

// Screen settings of the application (recorded; this host has no display).
class Screen {
 public:
  static constexpr int NeverSleep = -1;
  static int sleepTimeout() { return sleepTimeout_; }
  static void set_sleepTimeout(int timeout) { sleepTimeout_ = timeout; }

 private:
  static inline int sleepTimeout_ = -2;  // the system's setting
};

}  // namespace engine
