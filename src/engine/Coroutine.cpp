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
}

void RoutineRunner::Finish(Running& running) {
  running.phase = Phase::Finished;
  running.handle->finished_ = true;
  running.waitingFor = std::monostate{};
}

void RoutineRunner::Advance(Running& running) {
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
  running.waitingFor = running.routine.TakeCurrent();
  running.readyFrame = Time::frameCount() + 1;
  if (auto* instruction = std::get_if<std::shared_ptr<YieldInstruction>>(&running.waitingFor)) {
    if (!*instruction) {
      running.phase = Phase::NextFrame;
    } else if (dynamic_cast<WaitForEndOfFrame*>(instruction->get())) {
      running.phase = Phase::EndOfFrame;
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

bool RoutineRunner::Satisfied(const Running& running) const {
  if (running.readyFrame > Time::frameCount()) return false;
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

bool RoutineRunner::OwnerGone(const Running& running) {
  if (running.owner == nullptr) return false;
  if (running.owner != checkedOwner_) {
    checkedOwner_ = running.owner;
    checkedOwnerGone_ = running.ownerRef.expired() || running.owner->destroyed() ||
                        running.owner->gameObject() == nullptr || !running.owner->gameObject()->activeInHierarchy();
  }
  return checkedOwnerGone_;
}

void RoutineRunner::ResumeWaiting() {
  checkedOwner_ = nullptr;
  // Routines started during this pass are appended and wait for a later frame.
  for (std::size_t i = 0; i < running_.size(); ++i) {
    Running& running = *running_[i];
    if (running.phase == Phase::Finished || running.phase == Phase::EndOfFrame) continue;
    if (OwnerGone(running)) {
      Finish(running);
      continue;
    }
    if (Satisfied(running)) {
      Advance(running);
      checkedOwner_ = nullptr;  // the step may have changed its owner's state
    }
  }
  RemoveFinished();
}

void RoutineRunner::ResumeEndOfFrame() {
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
    checkedOwner_ = nullptr;
  }
  RemoveFinished();
}

void RoutineRunner::RemoveFinished() {
  std::erase_if(running_, [](const std::unique_ptr<Running>& running) { return running->phase == Phase::Finished; });
}

}  // namespace engine
