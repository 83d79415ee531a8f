#include "engine/Coroutine.h"

#include <algorithm>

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
  Running& running = running_.emplace_back();
  running.owner = owner;
  if (owner) running.ownerRef = owner->weak_from_this();
  running.routine = std::move(routine);
  const std::size_t index = running_.size() - 1;
  Advance(index);
  // A routine that ended in its first step goes at once rather than at the
  // end of the next pass (unless it started others behind it).
  if (running_.size() == index + 1 && running_[index].phase == Phase::Finished) running_.pop_back();
}

void RoutineRunner::Stop(const std::shared_ptr<Coroutine>& handle) {
  if (!handle) return;
  for (auto& running : running_)
    if (running.phase != Phase::Finished && running.routine->HasHandle(*handle)) Finish(running);
}

void RoutineRunner::StopAll(const Behaviour* owner) {
  for (auto& running : running_)
    if (running.owner == owner && running.phase != Phase::Finished) Finish(running);
}

void RoutineRunner::Clear() {
  // Taken out first: a released routine may start or stop others.
  std::vector<Running> cleared = std::move(running_);
  running_.clear();
  for (auto& running : cleared) running.routine->Released();
  cleared.clear();
  checkedOwner_ = nullptr;
  finishedPending_ = false;
  endOfFrameQueued_ = false;
}

void RoutineRunner::Finish(Running& running) {
  running.phase = Phase::Finished;
  running.routine->Released();
  finishedPending_ = true;
  if (running.waitingFor) *running.waitingFor = std::monostate{};
}

// Inlined into the passes: it runs once per routine and frame.
[[gnu::always_inline]] inline void RoutineRunner::Advance(std::size_t index) {
  // The entry may move while the routine runs; the routine itself stays put.
  NativeRoutine& routine = *running_[index].routine;
  running_[index].phase = Phase::NextFrame;
  RoutineStep step;
  bool alive = false;
  try {
    alive = routine.Resume(step);
  } catch (const std::exception& failure) {
    Debug::LogException(failure);
  } catch (...) {
    Debug::LogException("unknown failure in an engine routine");
  }
  if (index >= running_.size()) return;  // the runner was cleared from inside the step
  Running& running = running_[index];
  if (running.phase == Phase::Finished) return;  // stopped from inside its own step
  if (!alive) {
    Finish(running);
    return;
  }
  running.readyFrame = Time::frameCount() + 1;
  running.nextState = step.nextState;
  if (std::holds_alternative<std::monostate>(step.waitFor)) {
    // The common case, a wait of one frame: nothing to move.
    if (running.waitingFor && !std::holds_alternative<std::monostate>(*running.waitingFor))
      *running.waitingFor = std::monostate{};
    return;
  }
  TakeWait(running, std::move(step.waitFor));
}

void RoutineRunner::TakeWait(Running& running, RoutineYield&& waitFor) {
  if (!running.waitingFor) running.waitingFor = std::make_unique<RoutineYield>();
  *running.waitingFor = std::move(waitFor);
  if (auto* instruction = std::get_if<std::shared_ptr<YieldInstruction>>(running.waitingFor.get())) {
    if (!*instruction) {
      running.phase = Phase::NextFrame;
    } else if (dynamic_cast<WaitForEndOfFrame*>(instruction->get())) {
      running.phase = Phase::EndOfFrame;
      endOfFrameQueued_ = true;
    } else {
      (*instruction)->Begin();
      running.phase = Phase::Instruction;
    }
  } else if (std::holds_alternative<std::shared_ptr<WebRequest>>(*running.waitingFor)) {
    running.phase = Phase::Request;
  } else {
    running.phase = Phase::NextFrame;
  }
}

inline bool RoutineRunner::Satisfied(const Running& running) const {
  if (running.readyFrame > Time::frameCount()) return false;
  if (running.phase == Phase::NextFrame) return true;
  return InstructionSatisfied(running);
}

bool RoutineRunner::InstructionSatisfied(const Running& running) const {
  switch (running.phase) {
    case Phase::NextFrame: return true;
    case Phase::Instruction: return !std::get<std::shared_ptr<YieldInstruction>>(*running.waitingFor)->keepWaiting();
    case Phase::Request: {
#ifdef QZ_HAVE_WEB_REQUEST
      const auto& request = std::get<std::shared_ptr<WebRequest>>(*running.waitingFor);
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

inline bool RoutineRunner::OwnerGone(const Running& running) {
  if (running.owner == nullptr) return false;
  if (running.ownerRef.expired()) return true;
  if (running.owner == checkedOwner_ && Object::lifecycleGeneration() == checkedGeneration_) return checkedOwnerGone_;
  return CheckOwner(running);
}

bool RoutineRunner::CheckOwner(const Running& running) {
  checkedOwner_ = running.owner;
  checkedGeneration_ = Object::lifecycleGeneration();
  checkedOwnerGone_ = running.owner->destroyed() || running.owner->gameObject() == nullptr ||
                      !running.owner->gameObject()->activeInHierarchy();
  return checkedOwnerGone_;
}

// With many routines a pass is bound by memory latency rather than work, so
// the state of the routines a few places ahead is fetched early.
inline void RoutineRunner::PrefetchAhead(std::size_t index) const {
  constexpr std::size_t kAhead = 8;
  if (index + kAhead >= running_.size()) return;
  const Running& ahead = running_[index + kAhead];
  __builtin_prefetch(ahead.routine.get());
  __builtin_prefetch(ahead.nextState);
}

void RoutineRunner::ResumeWaiting() {
  checkedOwner_ = nullptr;
  // Routines started during this pass are appended and wait for a later frame.
  for (std::size_t i = 0; i < running_.size(); ++i) {
    PrefetchAhead(i);
    Running& running = running_[i];
    if (running.phase == Phase::Finished || running.phase == Phase::EndOfFrame) continue;
    if (OwnerGone(running)) {
      Finish(running);
      continue;
    }
    if (Satisfied(running)) Advance(i);
  }
  RemoveFinished();
}

void RoutineRunner::ResumeEndOfFrame() {
  if (!endOfFrameQueued_) {
    RemoveFinished();
    return;
  }
  endOfFrameQueued_ = false;
  checkedOwner_ = nullptr;
  std::size_t end = running_.size();
  for (std::size_t i = 0; i < end; ++i) {
    Running& running = running_[i];
    if (running.phase != Phase::EndOfFrame) continue;
    if (OwnerGone(running)) {
      Finish(running);
      continue;
    }
    Advance(i);
  }
  RemoveFinished();
}

void RoutineRunner::RemoveFinished() {
  if (!finishedPending_) return;
  finishedPending_ = false;
  std::erase_if(running_, [](const Running& running) { return running.phase == Phase::Finished; });
}

}  // namespace engine
