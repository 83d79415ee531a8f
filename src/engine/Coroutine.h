#pragma once

#include <cstdint>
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
  // What a pass reads for every routine comes first.
  struct Running {
    Phase phase = Phase::NextFrame;
    int readyFrame = 0;
    const Behaviour* owner = nullptr;
    Routine routine;
    std::weak_ptr<Object> ownerRef;
    RoutineYield waitingFor;
    std::shared_ptr<Coroutine> handle;
  };

  void Advance(Running& running);
  void TakeWait(Running& running);
  bool Satisfied(const Running& running) const;
  bool InstructionSatisfied(const Running& running) const;
  bool OwnerGone(const Running& running);
  bool CheckOwner(const Running& running);
  void PrefetchAhead(std::size_t index) const;
  void Finish(Running& running);
  void RemoveFinished();

  std::vector<std::unique_ptr<Running>> running_;
  // OwnerGone's verdict for the last owner asked about, valid while the
  // engine's lifecycle generation stays the same.
  const Behaviour* checkedOwner_ = nullptr;
  std::uint64_t checkedGeneration_ = 0;
  bool checkedOwnerGone_ = false;
  bool finishedPending_ = false;   // some routine finished since the last removal
  bool endOfFrameQueued_ = false;  // some routine waits for the end of the frame
};

}  // namespace engine
