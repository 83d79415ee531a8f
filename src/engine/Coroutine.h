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

  void ResumeWaiting();     // once per frame, after the update phase
  void ResumeEndOfFrame();  // at the end of the frame
  std::size_t count() const { return running_.size(); }

 private:
  // How an entry waits. Ready, the common case, is zero and needs no other
  // field; EndOfFrame and Finished come last, so that a pass skips both with
  // one test.
  enum class Phase : std::uint8_t {
    Ready,        // resumed by the next pass; holds no wait
    NextFrame,    // resumed by a pass from readyFrame on (it may hold a value)
    Instruction,  // ... once its wait instruction is satisfied
    Request,      // ... once its web request is done
    EndOfFrame,   // resumed by the end-of-frame pass
    Finished,
  };
  // What every pass reads, kept by value in one array that a pass walks in
  // order; eight entries fill three cache lines.
  struct Running {
    NativeRoutine* routine = nullptr;  // kept alive by the matching Held
    const void* nextState = nullptr;   // fetched ahead of the routine's next step
    int readyFrame = 0;  // not read while Ready
    Phase phase = Phase::Ready;
    bool holdsWait = false;  // the matching Held's waitingFor is set
  };
  static_assert(sizeof(Running) <= 24);
  // What only starting, waiting for more than a frame, ending and the owner
  // checks touch; at the same position as its Running, in a second array.
  struct Held {
    std::shared_ptr<NativeRoutine> routine;
    const Behaviour* owner = nullptr;
    std::int64_t ownerId = 0;  // the owner's instance id; 0 without an owner
    std::weak_ptr<Object> ownerRef;
    RoutineYield waitingFor;
  };

  // Entries are addressed by position: a step may start routines, which
  // moves the arrays.
  void Advance(std::size_t index, int frame, bool inPass, RoutineStep& step);
  void Settle(std::size_t index, int frame, bool inPass, bool alive, RoutineStep& step);
  void TakeWait(std::size_t index, RoutineYield&& waitFor);
  void DropWait(std::size_t index);
  bool Satisfied(std::size_t index, int frame) const;
  bool InstructionSatisfied(std::size_t index) const;
  bool OwnerGone(std::size_t index);
  bool CheckOwner(std::size_t index);
  void FinishOrphans();
  // A pass fetches the state of the routine this many places ahead.
  static constexpr std::size_t kPrefetchAhead = 8;
  void PrefetchAhead(std::size_t index) const;
  void ResumeIfReady(std::size_t index, int frame, RoutineStep& step);
  bool OwnerGoneSinceChecked(std::size_t index);
  void Finish(std::size_t index);
  void RemoveFinished();

  std::vector<Running> running_;
  std::vector<Held> held_;
  // OwnerGone's verdict for the last owner asked about (known by its
  // instance id, which no other object reuses), valid while the engine's
  // lifecycle generation stays the same.
  std::int64_t checkedOwnerId_ = 0;
  std::uint64_t checkedGeneration_ = 0;
  bool checkedOwnerGone_ = false;
  // While the lifecycle generation equals this, every routine that a pass
  // resumes has a live, active owner (or none), so a pass skips the checks.
  std::uint64_t ownersCheckedGeneration_ = kOwnersUnchecked;
  static constexpr std::uint64_t kOwnersUnchecked = ~std::uint64_t{0};
  bool finishedPending_ = false;   // some routine finished since the last removal
  bool endOfFrameQueued_ = false;  // some routine waits for the end of the frame
};

}  // namespace engine
