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
  friend class RoutineHandle;
  bool finished_ = false;
};

// The handle of one run of a routine, made only when somebody asks for it
// (most runs are never waited for). Every run gets a fresh handle, which
// finishes when that run ends.
class RoutineHandle {
 public:
  // Null before the first run.
  const std::shared_ptr<Coroutine>& get() const;
  void BeginRun();
  void EndRun();

 private:
  mutable std::shared_ptr<Coroutine> handle_;
  bool started_ = false;
  bool running_ = false;
};

// What one step of a routine object hands back to the runner.
struct RoutineStep {
  RoutineYield waitFor;              // left empty: wait one frame
  const void* nextState = nullptr;   // memory the next step reads first; fetched ahead of it
};

// A routine written as an object rather than a coroutine, for engine users
// that keep their routine's state elsewhere. Each Resume runs one step.
class NativeRoutine {
 public:
  // Runs one step and says in `step` what the routine waits for next; false
  // once the routine has ended. A failure thrown here ends the routine.
  virtual bool Resume(RoutineStep& step) = 0;
  // The runner has let go of the routine: it ended, was stopped or lost its
  // owner.
  virtual void Released() {}
  // Whether `handle` belongs to the current run (what Stop looks for).
  virtual bool HasHandle(const Coroutine& /*handle*/) const { return false; }

 protected:
  NativeRoutine() = default;
  NativeRoutine(const NativeRoutine&) = delete;
  NativeRoutine& operator=(const NativeRoutine&) = delete;
  ~NativeRoutine() = default;
};

// Runs engine routines: the first step inside Start, later steps when what
// they yielded is satisfied, polled once per frame after the update phase;
// end-of-frame waits resume in the end-of-frame pass.
class RoutineRunner {
 public:
  static RoutineRunner& Instance();

  // owner may be null (a routine that no component owns).
  std::shared_ptr<Coroutine> Start(Behaviour* owner, Routine routine);
  // The same for a routine object; the runner keeps it until it has ended.
  void Start(Behaviour* owner, std::shared_ptr<NativeRoutine> routine);
  void Stop(const std::shared_ptr<Coroutine>& handle);
  void StopAll(const Behaviour* owner);
  void Clear();

  void ResumeWaiting();     // after the update phase
  void ResumeEndOfFrame();  // at the end of the frame
  std::size_t count() const { return running_.size(); }

 private:
  enum class Phase : std::uint8_t { NextFrame, EndOfFrame, Instruction, Request, Finished };
  // Kept by value in one array, one cache line each: a pass reads the
  // entries in order.
  struct Running {
    Phase phase = Phase::NextFrame;
    int readyFrame = 0;
    const Behaviour* owner = nullptr;
    const void* nextState = nullptr;
    std::shared_ptr<NativeRoutine> routine;
    std::weak_ptr<Object> ownerRef;
    // Made on the routine's first wait for more than a frame, then kept.
    std::unique_ptr<RoutineYield> waitingFor;
  };
  static_assert(sizeof(Running) <= 64);

  // Entries are addressed by position: a step may start routines, which
  // moves the array.
  void Advance(std::size_t index);
  void TakeWait(Running& running, RoutineYield&& waitFor);
  bool Satisfied(const Running& running) const;
  bool InstructionSatisfied(const Running& running) const;
  bool OwnerGone(const Running& running);
  bool CheckOwner(const Running& running);
  void PrefetchAhead(std::size_t index) const;
  void Finish(Running& running);
  void RemoveFinished();

  std::vector<Running> running_;
  // OwnerGone's verdict for the last owner asked about, valid while the
  // engine's lifecycle generation stays the same.
  const Behaviour* checkedOwner_ = nullptr;
  std::uint64_t checkedGeneration_ = 0;
  bool checkedOwnerGone_ = false;
  bool finishedPending_ = false;   // some routine finished since the last removal
  bool endOfFrameQueued_ = false;  // some routine waits for the end of the frame
};

}  // namespace engine
