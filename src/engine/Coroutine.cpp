#include "engine/Coroutine.h"

#include <algorithm>
#include <cstddef>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#if __has_include("engine/WebRequest.h")
#include "engine/WebRequest.h"
#define QZ_HAVE_WEB_REQUEST 1
#endif

namespace engine {

const std::shared_ptr<Coroutine>& RoutineHandle::get() const {
  if (!handle_ && started_) {
    handle_ = std::make_shared<Coroutine>();
    handle_->finished_ = !running_;
  }
  return handle_;
}

void RoutineHandle::BeginRun() {
  handle_.reset();
  started_ = true;
  running_ = true;
}

void RoutineHandle::EndRun() {
  running_ = false;
  if (handle_) handle_->finished_ = true;
}

namespace {

// An engine routine written as a coroutine, seen as a routine object.
class CoroutineRoutine final : public NativeRoutine {
 public:
  explicit CoroutineRoutine(Routine routine) : routine_(std::move(routine)) { handle_.BeginRun(); }

  const std::shared_ptr<Coroutine>& handle() const { return handle_.get(); }

  bool Resume(RoutineStep& step) override {
    bool alive = routine_.Resume();
    step.nextState = routine_.address();
    if (alive && !std::holds_alternative<std::monostate>(routine_.current())) step.waitFor = routine_.TakeCurrent();
    return alive;
  }
  void Released() override { handle_.EndRun(); }
  bool HasHandle(const Coroutine& handle) const override { return handle_.get().get() == &handle; }

 private:
  Routine routine_;
  RoutineHandle handle_;
};

}  // namespace

RoutineRunner& RoutineRunner::Instance() {
  static RoutineRunner runner;
  return runner;
}

std::shared_ptr<Coroutine> RoutineRunner::Start(Behaviour* owner, Routine routine) {
  auto coroutine = std::make_shared<CoroutineRoutine>(std::move(routine));
  std::shared_ptr<Coroutine> handle = coroutine->handle();
  Start(owner, std::shared_ptr<NativeRoutine>(std::move(coroutine)));
  return handle;
}

void RoutineRunner::Start(Behaviour* owner, std::shared_ptr<NativeRoutine> routine) {
  running_.emplace_back().routine = routine.get();
  held_.push_back({std::move(routine), owner, owner ? owner->GetInstanceID() : 0,
                   owner ? owner->weak_from_this() : std::weak_ptr<Object>(), {}});
  const std::size_t index = running_.size() - 1;
  // Passes assume live owners until the generation changes: a routine started
  // for an owner that is already gone makes the next pass look.
  if (owner && OwnerGone(index)) ownersCheckedGeneration_ = kOwnersUnchecked;
  RoutineStep step;
  Advance(index, Time::frameCount(), false, step);
  // A routine that ended in its first step goes at once rather than at the
  // end of the next pass (unless it started others behind it).
  if (running_.size() == index + 1 && running_[index].phase == Phase::Finished) {
    running_.pop_back();
    held_.pop_back();
  }
}

void RoutineRunner::Stop(const std::shared_ptr<Coroutine>& handle) {
  if (!handle) return;
  for (std::size_t i = 0; i < running_.size(); ++i)
    if (running_[i].phase != Phase::Finished && running_[i].routine->HasHandle(*handle)) Finish(i);
}

void RoutineRunner::StopAll(const Behaviour* owner) {
  for (std::size_t i = 0; i < running_.size(); ++i)
    if (held_[i].owner == owner && running_[i].phase != Phase::Finished) Finish(i);
}

void RoutineRunner::Clear() {
  // Taken out first: a released routine may start or stop others.
  std::vector<Held> cleared = std::move(held_);
  held_.clear();
  running_.clear();
  for (auto& held : cleared) held.routine->Released();
  cleared.clear();
  checkedOwnerId_ = 0;
  finishedPending_ = false;
  endOfFrameQueued_ = false;
}

void RoutineRunner::Finish(std::size_t index) {
  running_[index].phase = Phase::Finished;
  running_[index].routine->Released();
  finishedPending_ = true;
  DropWait(index);
}

// Runs one step of the routine. A pass (inPass) reaches the routine again
// only in the next frame, so a routine that it steps and that then waits one
// frame is simply Ready; one stepped anywhere else waits for the next frame.
// `step` comes in with no wait and is left so, for the next routine: a pass
// uses one for all its steps. Inlined into the passes: it runs once per
// routine and frame.
[[gnu::always_inline]] inline void RoutineRunner::Advance(std::size_t index, int frame, bool inPass,
                                                          RoutineStep& step) {
  // The entry may move while the routine runs; the routine itself stays put.
  NativeRoutine& routine = *running_[index].routine;
  step.nextState = nullptr;
  bool alive = false;
  try {
    alive = routine.Resume(step);
  } catch (const std::exception& failure) {
    Debug::LogException(failure);
  } catch (...) {
    Debug::LogException("unknown failure in an engine routine");
  }
  if (index >= running_.size()) [[unlikely]] {  // the runner was cleared from inside the step
    step.waitFor = std::monostate{};
    return;
  }
  if (!std::holds_alternative<std::monostate>(step.waitFor)) [[unlikely]] {
    Settle(index, frame, inPass, alive, step);
    return;
  }
  // The common case: another wait of one frame, by a routine that was Ready
  // before and is still (not stopped from inside).
  Running& running = running_[index];
  if (inPass && alive && running.phase == Phase::Ready) [[likely]] {
    running.nextState = step.nextState;
    return;
  }
  Settle(index, frame, inPass, alive, step);
}

void RoutineRunner::Settle(std::size_t index, int frame, bool inPass, bool alive, RoutineStep& step) {
  // Whatever it waits for is taken out of the step.
  RoutineYield waitFor = std::exchange(step.waitFor, std::monostate{});
  Running& running = running_[index];
  if (running.phase == Phase::Finished) return;  // stopped from inside its own step
  if (!alive) {
    Finish(index);
    return;
  }
  running.readyFrame = frame + 1;
  running.nextState = step.nextState;
  if (std::holds_alternative<std::monostate>(waitFor)) {
    running.phase = inPass ? Phase::Ready : Phase::NextFrame;
    DropWait(index);
    return;
  }
  TakeWait(index, std::move(waitFor));
}

// What a wait lets go of may start routines, which moves the arrays: it goes
// once the entry is consistent again.
void RoutineRunner::DropWait(std::size_t index) {
  if (!running_[index].holdsWait) return;
  running_[index].holdsWait = false;
  RoutineYield released = std::exchange(held_[index].waitingFor, std::monostate{});
}

void RoutineRunner::TakeWait(std::size_t index, RoutineYield&& waitFor) {
  DropWait(index);
  if (running_[index].phase == Phase::Finished) return;  // stopped by what the old wait let go of
  held_[index].waitingFor = std::move(waitFor);
  running_[index].holdsWait = true;
  auto* instruction = std::get_if<std::shared_ptr<YieldInstruction>>(&held_[index].waitingFor);
  if (instruction && *instruction) {
    YieldInstruction* waitingFor = instruction->get();
    if (dynamic_cast<WaitForEndOfFrame*>(waitingFor)) {
      running_[index].phase = Phase::EndOfFrame;
      endOfFrameQueued_ = true;
    } else {
      running_[index].phase = Phase::Instruction;
      waitingFor->Begin();
    }
  } else if (std::holds_alternative<std::shared_ptr<WebRequest>>(held_[index].waitingFor)) {
    running_[index].phase = Phase::Request;
  } else {
    running_[index].phase = Phase::NextFrame;
  }
}

// For a routine that is neither Ready nor resumed at the end of the frame.
inline bool RoutineRunner::Satisfied(std::size_t index, int frame) const {
  const Running& running = running_[index];
  if (running.readyFrame > frame) return false;
  if (running.phase == Phase::NextFrame) return true;
  return InstructionSatisfied(index);
}

bool RoutineRunner::InstructionSatisfied(std::size_t index) const {
  const RoutineYield& waitingFor = held_[index].waitingFor;
  switch (running_[index].phase) {
    case Phase::Ready:
    case Phase::NextFrame: return true;
    case Phase::Instruction: return !std::get<std::shared_ptr<YieldInstruction>>(waitingFor)->keepWaiting();
    case Phase::Request: {
#ifdef QZ_HAVE_WEB_REQUEST
      const auto& request = std::get<std::shared_ptr<WebRequest>>(waitingFor);
      return !request || request->isDone();
#else
      return true;
#endif
    }
    case Phase::EndOfFrame:
    case Phase::Finished: return false;
  }
  return false;
}

inline bool RoutineRunner::OwnerGone(std::size_t index) {
  const std::int64_t ownerId = held_[index].ownerId;
  if (ownerId == 0) return false;
  if (ownerId == checkedOwnerId_ && Object::lifecycleGeneration() == checkedGeneration_)
    return checkedOwnerGone_;
  return CheckOwner(index);
}

// Freeing an object changes the generation too, so a verdict for an owner
// that has since gone is never reused.
bool RoutineRunner::CheckOwner(std::size_t index) {
  const Held& held = held_[index];
  checkedOwnerId_ = held.ownerId;
  checkedGeneration_ = Object::lifecycleGeneration();
  const Behaviour* owner = held.owner;
  checkedOwnerGone_ = held.ownerRef.expired() || owner->destroyed() || owner->gameObject() == nullptr ||
                      !owner->gameObject()->activeInHierarchy();
  return checkedOwnerGone_;
}

// Ends the routines whose owner has gone since the owners were last checked.
// A pass then needs to look again only if the generation changes while it runs.
void RoutineRunner::FinishOrphans() {
  const std::uint64_t generation = Object::lifecycleGeneration();
  if (generation == ownersCheckedGeneration_) return;
  for (std::size_t i = 0; i < running_.size(); ++i)
    if (running_[i].phase < Phase::EndOfFrame && OwnerGone(i)) Finish(i);
  ownersCheckedGeneration_ = generation;
}

// With many routines a pass is bound by memory latency rather than work, so
// the routine and the state of the routines a few places ahead are fetched
// early. Forced inline: as a call without effects, gcc would drop it.
[[gnu::always_inline]] inline void RoutineRunner::PrefetchAhead(std::size_t index) const {
  const Running& ahead = running_[index + kPrefetchAhead];
  __builtin_prefetch(ahead.routine);
  __builtin_prefetch(ahead.nextState);
}

void RoutineRunner::ResumeWaiting() {
  FinishOrphans();
  const int frame = Time::frameCount();
  // Routines started during this pass are appended and wait for a later frame.
  RoutineStep step;
  std::size_t i = 0;
  for (; i + kPrefetchAhead < running_.size(); ++i) {
    PrefetchAhead(i);
    ResumeIfReady(i, frame, step);
  }
  for (; i < running_.size(); ++i) ResumeIfReady(i, frame, step);
  RemoveFinished();
}

[[gnu::always_inline]] inline void RoutineRunner::ResumeIfReady(std::size_t index, int frame, RoutineStep& step) {
  const Phase phase = running_[index].phase;
  if (phase == Phase::Ready) [[likely]] {
    if (OwnerGoneSinceChecked(index)) return;
    Advance(index, frame, true, step);
    return;
  }
  if (phase >= Phase::EndOfFrame) return;  // finished, or resumed at the end of the frame
  if (OwnerGoneSinceChecked(index)) return;
  if (Satisfied(index, frame)) Advance(index, frame, true, step);
}

// Finishes the routine if its owner has gone; the owners only need looking
// at when the lifecycle generation has changed since FinishOrphans.
[[gnu::always_inline]] inline bool RoutineRunner::OwnerGoneSinceChecked(std::size_t index) {
  if (Object::lifecycleGeneration() == ownersCheckedGeneration_ || !OwnerGone(index)) return false;
  Finish(index);
  return true;
}

void RoutineRunner::ResumeEndOfFrame() {
  if (!endOfFrameQueued_) {
    RemoveFinished();
    return;
  }
  endOfFrameQueued_ = false;
  const int frame = Time::frameCount();
  RoutineStep step;
  // Routines that start waiting for the end of the frame during this pass
  // wait for the next one; a step may also clear the runner.
  const std::size_t end = running_.size();
  for (std::size_t i = 0; i < end && i < running_.size(); ++i) {
    if (running_[i].phase != Phase::EndOfFrame) continue;
    if (OwnerGone(i)) {
      Finish(i);
      continue;
    }
    Advance(i, frame, false, step);
  }
  RemoveFinished();
}

void RoutineRunner::RemoveFinished() {
  if (!finishedPending_) return;
  finishedPending_ = false;
  // Letting go of a routine may run code that starts others: the finished
  // routines go once the arrays are consistent again.
  std::vector<std::shared_ptr<NativeRoutine>> released;
  std::size_t kept = 0;
  for (std::size_t i = 0; i < running_.size(); ++i) {
    if (running_[i].phase == Phase::Finished) {
      released.push_back(std::move(held_[i].routine));
      continue;
    }
    if (kept != i) {
      running_[kept] = std::move(running_[i]);
      held_[kept] = std::move(held_[i]);
    }
    ++kept;
  }
  running_.erase(running_.begin() + static_cast<std::ptrdiff_t>(kept), running_.end());
  held_.erase(held_.begin() + static_cast<std::ptrdiff_t>(kept), held_.end());
}

}  // namespace engine
