#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace engine {

// Something a routine waits for. The routine runner calls Begin when a routine
// yields it and polls keepWaiting once per frame, after the update phase,
// starting with the next frame.
class YieldInstruction {
 public:
  virtual ~YieldInstruction() = default;
  virtual void Begin() {}
  virtual bool keepWaiting() const = 0;
};

// Resumes the routine at the end of the current frame.
class WaitForEndOfFrame final : public YieldInstruction {
 public:
  bool keepWaiting() const override { return false; }
};

// Waits the given seconds of game (scaled) time.
class WaitForSeconds final : public YieldInstruction {
 public:
  explicit WaitForSeconds(double seconds) : seconds_(seconds) {}
  void Begin() override;
  bool keepWaiting() const override;

 private:
  double seconds_;
  double until_ = 0;
};

// Waits the given seconds of real (unscaled) time.
class WaitForSecondsRealtime final : public YieldInstruction {
 public:
  explicit WaitForSecondsRealtime(double seconds) : seconds_(seconds) {}
  void Begin() override;
  bool keepWaiting() const override;

 private:
  double seconds_;
  double until_ = 0;
};

// Waits until a condition holds.
class WaitUntil final : public YieldInstruction {
 public:
  explicit WaitUntil(std::function<bool()> condition) : condition_(std::move(condition)) {}
  bool keepWaiting() const override { return !condition_(); }

 private:
  std::function<bool()> condition_;
};

// An operation that finishes later, possibly on another thread. Done is
// published with release and read with acquire; completion handlers run on
// the thread that completes the operation.
class AsyncOperation : public YieldInstruction {
 public:
  bool isDone() const { return done_.load(std::memory_order_acquire); }
  float progress() const { return isDone() ? 1.0f : progress_.load(std::memory_order_relaxed); }
  void SetProgress(float progress) { progress_.store(progress, std::memory_order_relaxed); }
  void Complete();
  // Called once when the operation completes (at once when it already has).
  void OnCompleted(std::function<void(AsyncOperation&)> handler);
  // Waits until the operation completes or the deadline passes; true when it
  // has completed. Not from the thread that completes it.
  bool WaitUntil(std::chrono::steady_clock::time_point deadline);
  bool keepWaiting() const override { return !isDone(); }

 private:
  std::condition_variable completed_;
  std::atomic<bool> done_{false};
  std::atomic<float> progress_{0};
  std::mutex handlersMutex_;
  std::vector<std::function<void(AsyncOperation&)>> handlers_;
};

}  // namespace engine
