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

RoutineRunner& RoutineRunner::Instance() {
  static RoutineRunner runner;
  return runner;
}

std::shared_ptr<Coroutine> RoutineRunner::Start(Behaviour* owner, Routine routine) {
  auto running = std::make_unique<Running>();
  running->owner = owner;
  if (owner) running->ownerRef = owner->weak_from_this();
  running->routine = std::move(routine);
  running->handle = std::make_shared<Coroutine>();
  auto handle = running->handle;
  Running& ref = *running;
  running_.push_back(std::move(running));
  Advance(ref);
  // A routine that ended in its first step goes at once rather than at the
  // end of the next pass (unless it started others behind it).
  if (ref.phase == Phase::Finished && running_.back().get() == &ref) running_.pop_back();
  return handle;
}

void RoutineRunner::Stop(const std::shared_ptr<Coroutine>& handle) {
  for (auto& running : running_)
    if (running->handle == handle && running->phase != Phase::Finished) Finish(*running);
}

void RoutineRunner::StopAll(const Behaviour* owner) {
  for (auto& running : running_)
    if (running->owner == owner && running->phase != Phase::Finished) Finish(*running);
}

void RoutineRunner::Clear() {
  for (auto& running : running_) running->handle->finished_ = true;
  running_.clear();
  checkedOwner_ = nullptr;
  finishedPending_ = false;
  endOfFrameQueued_ = false;
}

void RoutineRunner::Finish(Running& running) {
  running.phase = Phase::Finished;
  running.handle->finished_ = true;
  finishedPending_ = true;
  running.waitingFor = std::monostate{};
}

inline void RoutineRunner::Advance(Running& running) {
  bool alive = false;
  running.phase = Phase::NextFrame;
  try {
    alive = running.routine.Resume();
  } catch (const std::exception& failure) {
    Debug::LogException(failure);
  } catch (...) {
    Debug::LogException("unknown failure in an engine routine");
  }
  if (running.phase == Phase::Finished) return;  // stopped from inside its own step
  if (!alive) {
    Finish(running);
    return;
  }
  running.readyFrame = Time::frameCount() + 1;
  if (std::holds_alternative<std::monostate>(running.routine.current())) {
    // The common case, a wait of one frame: nothing to move.
    if (!std::holds_alternative<std::monostate>(running.waitingFor)) running.waitingFor = std::monostate{};
    return;
  }
  TakeWait(running);
}

void RoutineRunner::TakeWait(Running& running) {
  running.waitingFor = running.routine.TakeCurrent();
  if (auto* instruction = std::get_if<std::shared_ptr<YieldInstruction>>(&running.waitingFor)) {
    if (!*instruction) {
      running.phase = Phase::NextFrame;
    } else if (dynamic_cast<WaitForEndOfFrame*>(instruction->get())) {
      running.phase = Phase::EndOfFrame;
      endOfFrameQueued_ = true;
    } else {
      (*instruction)->Begin();
      running.phase = Phase::Instruction;
    }
  } else if (std::holds_alternative<std::shared_ptr<WebRequest>>(running.waitingFor)) {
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
    case Phase::Instruction: return !std::get<std::shared_ptr<YieldInstruction>>(running.waitingFor)->keepWaiting();
    case Phase::Request: {
#ifdef QZ_HAVE_WEB_REQUEST
      const auto& request = std::get<std::shared_ptr<WebRequest>>(running.waitingFor);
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
  constexpr std::size_t kRunningAhead = 8;
  constexpr std::size_t kRoutineAhead = 4;
  if (index + kRunningAhead < running_.size()) __builtin_prefetch(running_[index + kRunningAhead].get());
  if (index + kRoutineAhead < running_.size()) __builtin_prefetch(running_[index + kRoutineAhead]->routine.address());
}

void RoutineRunner::ResumeWaiting() {
  checkedOwner_ = nullptr;
  // Routines started during this pass are appended and wait for a later frame.
  for (std::size_t i = 0; i < running_.size(); ++i) {
    PrefetchAhead(i);
    Running& running = *running_[i];
    if (running.phase == Phase::Finished || running.phase == Phase::EndOfFrame) continue;
    if (OwnerGone(running)) {
      Finish(running);
      continue;
    }
    if (Satisfied(running)) Advance(running);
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
    Running& running = *running_[i];
    if (running.phase != Phase::EndOfFrame) continue;
    if (OwnerGone(running)) {
      Finish(running);
      continue;
    }
    Advance(running);
  }
  RemoveFinished();
}

void RoutineRunner::RemoveFinished() {
  if (!finishedPending_) return;
  finishedPending_ = false;
  std::erase_if(running_, [](const std::unique_ptr<Running>& running) { return running->phase == Phase::Finished; });
}

}  // namespace engine
