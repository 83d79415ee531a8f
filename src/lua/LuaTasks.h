#pragma once

#include <memory>
#include <vector>

#include "lua/binding/LuaRef.h"

struct lua_State;

namespace qz {

class LuaState;

// Lua-side tasks driven by the frame pump. Scripts get
//   coroutine.start(f, ...) -> co   runs f as a task; its first step at once
//   coroutine.wait(seconds)         inside a task: resume after game seconds
//   coroutine.step([frames])        inside a task: resume after frames (1)
//   coroutine.stop(co)              ends a task
// A task that yields with plain coroutine.yield resumes on the next frame.
// A task that fails is logged with its traceback and ends.
class LuaTasks {
 public:
  explicit LuaTasks(LuaState& state);
  ~LuaTasks();
  LuaTasks(const LuaTasks&) = delete;
  LuaTasks& operator=(const LuaTasks&) = delete;

  // Resumes every task whose wait is over; called once per frame.
  void Tick();
  std::size_t count() const { return tasks_.size(); }
  // Tasks that ended with an error since this state was made.
  std::size_t failures() const { return failures_; }

 private:
  struct Task {
    lua_State* thread = nullptr;
    LuaRef ref;              // keeps the thread alive
    int wakeFrame = 0;       // resume from this frame on ...
    double wakeTime = 0;     // ... and from this game time on
    bool stopped = false;
  };
  static int Start(lua_State* L);
  static int Wait(lua_State* L);
  static int StepFrames(lua_State* L);
  static int Stop(lua_State* L);
  static LuaTasks& Self(lua_State* L);
  Task* FindTask(lua_State* thread);
  // Resumes a task with nargs values on its stack; false when it has ended.
  bool Resume(Task& task, int nargs);

  LuaState& state_;
  std::vector<std::shared_ptr<Task>> tasks_;
  std::size_t failures_ = 0;
};

}  // namespace qz
