/*
 * Implements the timed waits and the completion of asynchronous operations. Begin fixes an end
 * time that keepWaiting compares with the same clock, while Complete and OnCompleted share a mutex
 * so that a handler is either queued or called directly.
 */
#include "engine/YieldInstruction.h"

#include "engine/Time.h"

namespace engine {

void WaitForSeconds::Begin() { until_ = Time::time() + seconds_; }
bool WaitForSeconds::keepWaiting() const { return Time::time() < until_; }

void WaitForSecondsRealtime::Begin() { until_ = Time::realtimeSinceStartup() + seconds_; }
bool WaitForSecondsRealtime::keepWaiting() const { return Time::realtimeSinceStartup() < until_; }

void AsyncOperation::Complete() {
  std::vector<std::function<void(AsyncOperation&)>> handlers;
  {
    std::lock_guard lock(handlersMutex_);
    // A second call returns here, so the handlers run once.
    if (done_.load(std::memory_order_relaxed)) return;
    progress_.store(1.0f, std::memory_order_relaxed);
    done_.store(true, std::memory_order_release);
    // Taken out under the lock but called after it is released, so a handler may itself call
    // OnCompleted or WaitUntil without deadlock.
    handlers.swap(handlers_);
  }
  completed_.notify_all();
  for (auto& handler : handlers) handler(*this);
}

bool AsyncOperation::WaitUntil(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(handlersMutex_);
  return completed_.wait_until(lock, deadline, [this] { return done_.load(std::memory_order_acquire); });
}

void AsyncOperation::OnCompleted(std::function<void(AsyncOperation&)> handler) {
  {
    std::lock_guard lock(handlersMutex_);
    if (!done_.load(std::memory_order_relaxed)) {
      handlers_.push_back(std::move(handler));
      return;
    }
  }
  handler(*this);
}

}  // namespace engine
