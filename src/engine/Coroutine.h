#pragma once

#include <memory>
#include <vector>

#include "engine/Routine.h"
#include "engine/YieldInstruction.h"

namespace engine {

class Behaviour;
class Object;

// The handle of a running engine routine. Yielding it waits until the routine
// has ended.
class Coroutine final : public YieldInstruction {
 public:
  bool finished() const { return finished_; }
  bool keepWaiting() const override { return !finished_; }

 private:
  friend class RoutineRunner;
  bool finished_ = false;
};

// Runs engine routines: the first step inside Start, later steps when what
// they yielded is satisfied, polled once per frame after the update phase;
// end-of-frame waits resume in the end-of-frame pass.
class RoutineRunner {
 public:
  static RoutineRunner& Instance();

  // owner may be null (a routine that no component owns).
  std::shared_ptr<Coroutine> Start(Behaviour* owner, Routine routine);
  void Stop(const std::shared_ptr<Coroutine>& handle);
  void StopAll(const Behaviour* owner);
  void Clear();

  void ResumeWaiting();     // after the update phase
  void ResumeEndOfFrame();  // at the end of the frame
  std::size_t count() const { return running_.size(); }

 private:
  enum class Phase { NextFrame, EndOfFrame, Instruction, Request, Finished };
  struct Running {
    const Behaviour* owner = nullptr;
    std::weak_ptr<Object> ownerRef;
    Routine routine;
    std::shared_ptr<Coroutine> handle;
    RoutineYield waitingFor;
    Phase phase = Phase::NextFrame;
    int readyFrame = 0;
  };

  void Advance(Running& running);
  bool Satisfied(const Running& running) const;
  bool OwnerGone(const Running& running);
  void Finish(Running& running);
  void RemoveFinished();

  std::vector<std::unique_ptr<Running>> running_;
  const Behaviour* checkedOwner_ = nullptr;
  bool checkedOwnerGone_ = false;
};

}  // namespace engine
