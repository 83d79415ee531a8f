/*
 * Runs Lua coroutines as tasks: the functions added to Lua's coroutine table record when a task
 * wants to wake and yield, and the per-frame Tick resumes the ones that are due. Both the start
 * function and Tick go through Resume, which decides whether a task lives on. Ending a task only
 * sets its stopped flag; the entry leaves the list at the end of a Tick.
 */
#include "lua/LuaTasks.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/Time.h"
#include "lua/LuaSandbox.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaState.h"

namespace qz {

LuaTasks::LuaTasks(LuaState& state) : state_(state) {
  lua_State* L = state.L();
  lua_getglobal(L, "coroutine");
  const luaL_Reg functions[] = {{"start", Start}, {"wait", Wait}, {"step", StepFrames}, {"stop", Stop}};
  for (const luaL_Reg& function : functions) {
    // The closures find this object through a raw pointer, so it must stay alive for as long as
    // scripts can call them.
    lua_pushlightuserdata(L, this);
    lua_pushcclosure(L, function.func, 1);
    lua_setfield(L, -2, function.name);
  }
  lua_pop(L, 1);
}

LuaTasks::~LuaTasks() = default;

LuaTasks& LuaTasks::Self(lua_State* L) { return *static_cast<LuaTasks*>(lua_touserdata(L, lua_upvalueindex(1))); }

LuaTasks::Task* LuaTasks::FindTask(lua_State* thread) {
  for (const auto& task : tasks_)
    if (task->thread == thread && !task->stopped) return task.get();
  return nullptr;
}

int LuaTasks::Start(lua_State* L) {
  LuaTasks& self = Self(L);
  return ProtectedCall(L, [&] {
    if (lua_type(L, 1) != LUA_TFUNCTION) throw BindingError("coroutine.start: function expected");
    int nargs = lua_gettop(L) - 1;
    lua_State* thread = lua_newthread(L);
    auto task = std::make_shared<Task>();
    task->thread = thread;
    task->ref = LuaRef(self.state_.life(), L, -1);
    // For start(f, a, b) the stack becomes thread, f, a, b; the move then takes the top three and
    // leaves the thread as the return value.
    lua_insert(L, 1);  // the thread below the function and its arguments
    lua_xmove(L, thread, nargs + 1);
    self.tasks_.push_back(task);
    self.Resume(*task, nargs);
    return 1;  // the thread
  });
}

int LuaTasks::Wait(lua_State* L) {
  LuaTasks& self = Self(L);
  Task* task = self.FindTask(L);
  if (!task) return luaL_error(L, "coroutine.wait must be called inside a task started with coroutine.start");
  task->wakeTime = engine::Time::time() + luaL_checknumber(L, 1);
  // Even wait(0) gives up the current frame.
  task->wakeFrame = engine::Time::frameCount() + 1;
  return lua_yield(L, 0);
}

int LuaTasks::StepFrames(lua_State* L) {
  LuaTasks& self = Self(L);
  Task* task = self.FindTask(L);
  if (!task) return luaL_error(L, "coroutine.step must be called inside a task started with coroutine.start");
  int frames = static_cast<int>(luaL_optinteger(L, 1, 1));
  task->wakeFrame = engine::Time::frameCount() + (frames < 1 ? 1 : frames);
  task->wakeTime = 0;
  return lua_yield(L, 0);
}

int LuaTasks::Stop(lua_State* L) {
  LuaTasks& self = Self(L);
  lua_State* thread = lua_tothread(L, 1);
  // The list is not touched here because a script may call this while Tick is resuming tasks.
  if (Task* task = thread ? self.FindTask(thread) : nullptr) task->stopped = true;
  return 0;
}

bool LuaTasks::Resume(Task& task, int nargs) {
  // A plain yield waits for the next frame; wait and step set their own.
  task.wakeFrame = engine::Time::frameCount() + 1;
  // These defaults must precede the resume, since wait and step overwrite them while the task
  // runs.
  task.wakeTime = 0;
  int status = lua_resume(task.thread, nargs);
  if (status == LUA_YIELD && !task.stopped) {
    // Drops the values passed to yield, so they do not come back as results at the next resume.
    lua_settop(task.thread, 0);
    return true;
  }
  bool failed = status != 0 && status != LUA_YIELD;
  const char* message = failed ? lua_tostring(task.thread, -1) : nullptr;
  // The error raised by os.exit ends the task without being logged or counted as a failure.
  if (failed && !(message && message == LuaSandbox::kExitMessage)) {
    ++failures_;
    luaL_traceback(task.thread, task.thread, message ? message : "(error object is not a string)", 0);
    engine::Debug::LogError(std::string("Lua task failed: ") + lua_tostring(task.thread, -1));
  }
  task.stopped = true;
  return false;
}

void LuaTasks::Tick() {
  // Resumed scripts may start tasks and so grow the list; the copy keeps the iteration valid.
  std::vector<std::shared_ptr<Task>> due;
  for (const auto& task : tasks_)
    if (!task->stopped && engine::Time::frameCount() >= task->wakeFrame && engine::Time::time() >= task->wakeTime)
      due.push_back(task);
  // A task resumed earlier in this pass may have stopped this one.
  for (const auto& task : due)
    if (!task->stopped) Resume(*task, 0);
  std::erase_if(tasks_, [](const auto& task) { return task->stopped; });
}

}  // namespace qz
