#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Coroutine.h"
#include "engine/Routine.h"
#include "tasks/CoroutineEvent.h"
#include "tasks/CoroutineInfo.h"
#include "tasks/CoroutineList.h"
#include "tasks/TaskBody.h"

namespace qz {

// The result of one step of a task.
enum class EExecuteState : std::uint8_t {
  Break = 0,     // nothing left to run
  Continue = 1,  // suspended; hand the value to the engine
  Error = 2,     // the body failed
  Pending = 3,   // the body yielded a CoroutineEvent
};

struct ExecuteResult {
  TaskYield current;  // what the engine waits for, or the event
  EExecuteState executeState = EExecuteState::Break;
};

// Runs the program's long jobs as cooperative tasks on the main thread. Each
// task body is wrapped in a driver (run by the engine) that adds nesting of
// bodies, an optional deadline, stop requests, a completion notice with its
// cause, parking on events and an optional per-frame time budget.
//
//   auto task = qz::Coroutines::Start(Download(), [](auto& info, qz::ENotifyCause cause) { ... });
//
// The scheduler is a component on its own scene object "Coroutines", made on
// first use. Everything runs on the main thread; Start, the event releases
// and the completion handlers run task code inside the caller's call.
class Coroutines final : public engine::Behaviour {
 public:
  static constexpr std::uint8_t MAX_DELAY_TIMES = 3;
  static constexpr int CAPACITY_DEFAULT_SIZE = 128;
  static constexpr int CAPACITY_ADD_SIZE = 128;
  // The time a task may keep working on its next item in one frame when no
  // budget has been set with SetCostTimeLimit, in seconds.
  static constexpr double STEP_COST_DEFAULT = 0.025;

  // Returns an integer drawn uniformly from 0..3.
  using RandomSource = std::function<int()>;

  static Coroutines* instance();

  // Registers a task and runs its first slice at once. timeOut is in seconds
  // of game time; 0 means none. sender is an owner tag for StopCoroutine.
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator);
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator, double timeout);
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator, CoroutineNotify notifyHandler);
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator, CoroutineNotify notifyHandler, double timeOut);
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator, CoroutineNotify notifyHandler, const void* sender);
  static std::shared_ptr<CoroutineInfo> Start(TaskBody enumerator, CoroutineNotify notifyHandler, const void* sender,
                                              double timeOut);

  static bool Exist(const CoroutineInfo* coroutineInfo);
  static bool Exist(const std::shared_ptr<CoroutineInfo>& coroutineInfo) { return Exist(coroutineInfo.get()); }
  // Budget for task steps in frames that follow a frame slower than 1/fps;
  // fps <= 0 or maxCost <= 0 switches it off.
  static void SetCostTimeLimit(int fps, double maxCost);
  // Asks every registered task to stop.
  static void StopCoroutine();
  // Asks every registered task whose owner tag is this very sender to stop.
  static void StopCoroutine(const void* sender);
  static int coroutineCount();

  // A task with many small items (list lines, files, transfers) goes on with
  // the next one in the same frame while the frame's budget lasts, and
  // yields once it is spent. The budget is maxCost when SetCostTimeLimit set
  // one, else STEP_COST_DEFAULT, counted in real (steady) time from the
  // scheduler's update in this frame; a frame whose budget the postponement
  // has found spent has none left.
  static std::chrono::steady_clock::time_point CostDeadline();
  static bool WithinCostTime() { return std::chrono::steady_clock::now() < CostDeadline(); }
  // Waits for the operation (a request just sent) as long as the frame's
  // budget lasts; true when it has ended. Otherwise the task yields it and
  // the engine resumes the task once it has.
  static bool EndsWithinCostTime(engine::AsyncOperation& operation);
  // Where postponement draws come from (tests); null restores the default.
  static void SetRandomSource(RandomSource source);

  const CoroutineList& coroutineList() const { return coroutineList_; }
  double elapsedTime() const { return elapsedTime_; }
  double fpsGap() const { return fpsGap_; }
  double maxCost() const { return maxCost_; }
  bool executeAdj() const { return executeAdj_; }
  bool overTime() const { return overTime_; }

  // Completion handler for tasks that have none.
  CoroutineNotify notifyHandler;

  ~Coroutines() override;
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

 private:
  friend class CoroutineEvent;
  friend class CoroutineInfo;

  // Starts a fresh driver for the record: the engine steps the record itself
  // (CoroutineInfo::Resume), owned by this component.
  void RunDriver(const std::shared_ptr<CoroutineInfo>& coroutineInfo);
  // One pass of the driver; false once the driver has ended.
  static bool Drive(CoroutineInfo& info, engine::RoutineStep& step);
  bool Settle(CoroutineInfo& info, engine::RoutineStep& step);
  // Stop, deadline and budget: true if the record is stepped in this pass;
  // otherwise it has finished or waits another frame.
  bool Admit(CoroutineInfo& coroutineInfo);
  bool Postpone(CoroutineInfo& coroutineInfo);
  ExecuteResult Stepped(CoroutineInfo& coroutineInfo);
  static bool TakeParent(CoroutineInfo& coroutineInfo);
  static ExecuteResult BodyEnded(CoroutineInfo& coroutineInfo);
  static ExecuteResult Classify(CoroutineInfo& coroutineInfo, TaskBodySlot yielded);
  static ExecuteResult Fail(CoroutineInfo& coroutineInfo, std::exception_ptr failure);
  void Finish(CoroutineInfo& coroutineInfo, ENotifyCause cause);
  static void Park(CoroutineInfo& coroutineInfo, CoroutineEvent& event);
  static int DrawRandom();

  // Cleared when the component goes, which it does with its scene object.
  static inline Coroutines* m_Instance = nullptr;

  CoroutineList coroutineList_{CAPACITY_DEFAULT_SIZE};
  double elapsedTime_ = 0;  // real time at the start of this frame
  double fpsGap_ = 0;       // target frame interval; 0 = budget off
  double maxCost_ = 0;      // task-step time allowed in a late frame
  bool executeAdj_ = false;
  bool overTime_ = false;
  std::chrono::steady_clock::time_point frameStart_ = std::chrono::steady_clock::now();
};

}  // namespace qz
