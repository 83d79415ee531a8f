#include "tasks/CoroutineInfo.h"

#include "engine/Time.h"

namespace qz {

const std::shared_ptr<engine::Coroutine>& CoroutineInfo::coroutine() const {
  static const std::shared_ptr<engine::Coroutine> none;
  return parked_ ? none : driverHandle_.get();
}

double CoroutineInfo::elapsedTime() const { return ended_ ? 0 : engine::Time::time() - startTime_; }

double CoroutineInfo::PendingTime() const { return ended_ ? 0 : engine::Time::time() - lastExecuteTime_; }

void CoroutineInfo::Stop() {
  if (!ended_) stopped_ = true;
}

}  // namespace qz
