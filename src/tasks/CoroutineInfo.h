#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stack>
#include <string>
#include <vector>

#include "engine/Coroutine.h"
#include "tasks/TaskBody.h"

namespace qz {

class CoroutineInfo;

// Why a task finished.
enum class ENotifyCause : std::uint8_t {
  None = 0,     // never reported
  Ok = 1,       // the body ran to its end
  TimeOut = 2,  // the deadline passed
  Break = 3,    // the task was stopped
  Error = 4,    // the body threw
};

// Called once when a task has finished.
using CoroutineNotify = std::function<void(const std::shared_ptr<CoroutineInfo>& coroutineInfo, ENotifyCause notifyCause)>;

class Coroutines;

// The record of one scheduler task. The scheduler owns it while the task is
// registered; callers may keep it as long as they like. Times are on the game
// clock (scaled, read at frame start), in seconds.
//
// The engine steps the record itself: each engine step is one pass of the
// scheduler's driver over it, so a task needs no engine routine of its own.
class CoroutineInfo final : private engine::NativeRoutine {
 public:
  CoroutineInfo() = default;
  CoroutineInfo(const CoroutineInfo&) = delete;
  CoroutineInfo& operator=(const CoroutineInfo&) = delete;

  // The engine routine that currently drives this task; null while the task
  // is parked on an event.
  const std::shared_ptr<engine::Coroutine>& coroutine() const;
  const void* sender() const { return cold_->sender; }
  const std::string& errorMessage() const { return cold_->errorMessage; }

  // Game time since Start; 0 once ended.
  double elapsedTime() const;
  // Game time since the last step; 0 once ended.
  double PendingTime() const;
  bool IsRunning() const { return !ended_ && index_ >= 0; }
  // Asks the task to stop at its next pass (no effect once ended).
  void Stop();

  double startTime() const { return cold_->startTime; }
  double timeout() const { return cold_->timeout; }  // absolute deadline; 0 = none
  double lastExecuteTime() const { return lastExecuteTime_; }
  bool stopped() const { return (checks_ & kStopRequested) != 0; }
  bool ended() const { return ended_; }
  std::uint8_t delay() const { return delay_; }
  int index() const { return index_; }
  std::size_t nestingDepth() const { return cold_->enumeratorStack.size(); }

  // Makes a record that, with its shared count, fills one cache-line block
  // of the record pool: everything an ordinary pass reads. The rest lives in
  // a part of its own.
  static std::shared_ptr<CoroutineInfo> Make();

 private:
  friend class Coroutines;
  friend class CoroutineList;

  // What the driver has to look at before a step, besides the budget.
  enum Check : std::uint8_t { kStopRequested = 1, kDeadline = 2 };

  // One pass of the driver (defined with the scheduler).
  bool Resume(engine::RoutineStep& step) override;
  void Released() override { cold_->driverHandle.EndRun(); }
  bool HasHandle(const engine::Coroutine& handle) const override { return cold_->driverHandle.get().get() == &handle; }

  bool needsChecks() const { return checks_ != 0; }
  void SetTimeout(double deadline);

  // What every pass reads: with the shared count and the routine table
  // pointer in front, exactly one 64-byte pool block.
  TaskBody currentEnumerator_;        // stepped next
  Coroutines* scheduler_ = nullptr;   // the scheduler whose driver runs the record
  double lastExecuteTime_ = 0;
  int index_ = -1;
  std::uint8_t checks_ = 0;           // Check flags
  bool ended_ = false;
  bool parked_ = false;
  std::uint8_t delay_ = 0;
  // The rest, read when a task starts, ends, nests, is stopped by its sender
  // or has a deadline (the kDeadline check says when to look), kept apart so
  // that a pass over many records streams only their first lines.
  struct Cold {
    double timeout = 0;
    std::stack<TaskBody, std::vector<TaskBody>> enumeratorStack;  // parents of the nested body
    CoroutineNotify notifyHandler;
    double startTime = 0;
    engine::RoutineHandle driverHandle;  // of the current (or last) driver
    const void* sender = nullptr;
    std::string errorMessage;
    std::weak_ptr<CoroutineInfo> self;   // what completion handlers and events are given
  };
  std::unique_ptr<Cold> cold_ = std::make_unique<Cold>();
};

}  // namespace qz
