#pragma once

#include <chrono>

// A one-line progress bar of the running updates (files and bytes) on
// standard error, redrawn at most ten times a second while an update is in
// progress, and only when standard error is a terminal; otherwise it writes
// nothing. Reads the resource manager's counters on the main thread.
class ProgressBar {
 public:
  ProgressBar();
  ~ProgressBar();  // clears the line
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  void AfterFrame();

 private:
  bool terminal_ = false;
  bool shown_ = false;
  std::chrono::steady_clock::time_point nextDraw_{};
};
