/*
 * Allocates task records from the pool and reports on their progress; Stop and SetTimeout merely
 * set bits in checks_, which the scheduler's driver tests before it steps the body.
 */
#include "tasks/CoroutineInfo.h"

#include "engine/Time.h"
#include "tasks/RecordPool.h"

namespace qz {

std::shared_ptr<CoroutineInfo> CoroutineInfo::Make() {
  return std::allocate_shared<CoroutineInfo>(RecordAllocator<CoroutineInfo>{});
}

const std::shared_ptr<engine::Coroutine>& CoroutineInfo::coroutine() const {
  static const std::shared_ptr<engine::Coroutine> none;
  return parked_ ? none : cold_->driverHandle.get();
}

double CoroutineInfo::elapsedTime() const { return ended_ ? 0 : engine::Time::time() - cold_->startTime; }

double CoroutineInfo::PendingTime() const { return ended_ ? 0 : engine::Time::time() - lastExecuteTime_; }

void CoroutineInfo::Stop() {
  if (!ended_) checks_ |= kStopRequested;
}

// A deadline of 0 leaves kDeadline unset, so passes skip reading cold_->timeout.
void CoroutineInfo::SetTimeout(double deadline) {
  cold_->timeout = deadline;
  if (deadline > 0) checks_ |= kDeadline;
}

}  // namespace qz
