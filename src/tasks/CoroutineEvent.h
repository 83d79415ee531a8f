#pragma once

#include <cstddef>
#include <deque>
#include <memory>

namespace qz {

class CoroutineInfo;

// A place where tasks park until somebody releases them. A body parks its
// task by yielding the event; each release starts the task again at once,
// inside the call, oldest first.
class CoroutineEvent {
 public:
  // Forgets the parked tasks without resuming them.
  void Clear() { pendingQueue_.clear(); }
  void Continue() { Continue(1); }
  // Resumes min(parked, count) tasks.
  void Continue(int count);
  // Resumes as many tasks as are parked now (tasks that park again during
  // the call wait for the next release).
  void ContinueAll();

  const std::deque<std::shared_ptr<CoroutineInfo>>& pendingQueue() const { return pendingQueue_; }

 private:
  friend class Coroutines;
  void Resume(std::size_t count);

  std::deque<std::shared_ptr<CoroutineInfo>> pendingQueue_;  // first in, first out
};

}  // namespace qz
