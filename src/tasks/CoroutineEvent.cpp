#include "tasks/CoroutineEvent.h"

#include <algorithm>

#include "tasks/Coroutines.h"

namespace qz {

void CoroutineEvent::Continue(int count) {
  if (count > 0) Resume(static_cast<std::size_t>(count));
}

void CoroutineEvent::ContinueAll() { Resume(pendingQueue_.size()); }

void CoroutineEvent::Resume(std::size_t count) {
  count = std::min(count, pendingQueue_.size());
  // A resumed task may clear the event or park on it again.
  for (std::size_t i = 0; i < count && !pendingQueue_.empty(); ++i) {
    auto coroutineInfo = std::move(pendingQueue_.front());
    pendingQueue_.pop_front();
    Coroutines::instance()->RunDriver(coroutineInfo);
  }
}

}  // namespace qz
