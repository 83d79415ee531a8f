#pragma once

#include <any>
#include <coroutine>
#include <cstddef>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/Coroutine.h"
#include "engine/Routine.h"
#include "engine/YieldInstruction.h"
#include "tasks/RecordPool.h"

namespace qz {

class CoroutineEvent;
class TaskBody;
class TaskBodyPromise;

// What an ended body's slot holds unless its failure is there.
struct TaskBodyEnded {};

// What a body's state holds after a step: what it yielded, or, once it has
// ended, the failure or TaskBodyEnded (see TaskBodyPromise). It never holds
// nothing once the body has ended, so one test tells a body that waits a
// frame from every other outcome.
using TaskBodySlot = std::variant<std::monostate, CoroutineEvent*, std::shared_ptr<CoroutineEvent>,
                                  std::shared_ptr<engine::YieldInstruction>, std::shared_ptr<engine::WebRequest>,
                                  TaskBody, std::any, std::exception_ptr, TaskBodyEnded>;

// The body of a scheduler task, written as a C++20 coroutine. Each co_yield
// ends one slice of work and says what the task waits for:
//
//   qz::TaskBody Download(std::shared_ptr<engine::WebRequest> request) {
//     co_yield nullptr;                  // one frame
//     co_yield request;                  // until the request is done
//     co_yield engine::Wait(0.5);        // any engine wait instruction
//     co_yield Unpack();                 // another body, run nested
//     co_yield &readyEvent;              // parked until the event releases it
//     co_return;
//   }
//
// Any other value is handed to the engine unchanged (it waits one frame). A
// failure thrown in the body ends the task with an error. The body starts
// suspended; the scheduler runs it with Resume.
class TaskBody {
 public:
  using promise_type = TaskBodyPromise;
  using Handle = std::coroutine_handle<TaskBodyPromise>;

  TaskBody() = default;
  explicit TaskBody(Handle handle) : handle_(handle) {}
  TaskBody(TaskBody&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  TaskBody& operator=(TaskBody&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~TaskBody() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  // Runs the body to its next co_yield; false once it has ended. A failure
  // thrown in the body is rethrown here.
  inline bool Resume();
  // The same without rethrowing: a failure stays in the body for TakeFailure.
  inline void Step();
  // Suspended, having yielded nothing (wait one frame). Only for a valid body.
  inline bool YieldedNothing() const;
  // The failure that ended the body, if any; taken out.
  inline std::exception_ptr TakeFailure();
  // What the body yielded last; taken out.
  inline TaskBodySlot TakeYielded();
  // The body's state in memory (to fetch it ahead of a step).
  void* address() const { return handle_.address(); }
  // Holds what the body yielded last.
  inline TaskBodyPromise& promise() const;

 private:
  friend class Coroutines;

  // Step, then YieldedNothing, in one: true if the body, once stepped, waits
  // one frame. For the scheduler, which steps only suspended bodies and takes
  // out whatever a body yields, so the slot is already empty (see
  // yield_value(nullptr)). A body is never destroyed by its own step, so the
  // handle is still good afterwards.
  inline bool StepAndWaitsOneFrame();
  // Empties the slot before a step.
  inline void ClearYielded();
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// What a body yielded, sorted into the kinds the scheduler tells apart.
using TaskYield = std::variant<std::monostate, CoroutineEvent*, std::shared_ptr<CoroutineEvent>,
                               std::shared_ptr<engine::YieldInstruction>, std::shared_ptr<engine::WebRequest>,
                               TaskBody, std::any>;
namespace detail {

template <class T>
struct IsTaskYieldKind : std::false_type {};
template <>
struct IsTaskYieldKind<std::nullptr_t> : std::true_type {};
template <>
struct IsTaskYieldKind<CoroutineEvent*> : std::true_type {};
template <>
struct IsTaskYieldKind<std::shared_ptr<CoroutineEvent>> : std::true_type {};
template <>
struct IsTaskYieldKind<std::shared_ptr<engine::WebRequest>> : std::true_type {};
template <>
struct IsTaskYieldKind<TaskBody> : std::true_type {};
template <>
struct IsTaskYieldKind<std::any> : std::true_type {};
template <class T>
struct IsTaskYieldKind<std::shared_ptr<T>> : std::is_base_of<engine::YieldInstruction, T> {};

}  // namespace detail

class TaskBodyPromise {
 public:
  // One slot for both keeps the body's state small.
  TaskBodySlot yielded;

  // A body's state that fits one cache line comes from the record pool, so
  // that it lies on its own line next to its task's record (made just after
  // the body): a step then reads two neighbouring lines.
  static void* operator new(std::size_t size) {
    if (size <= RecordPool::kSmallBlockSize) return RecordPool::Instance().Allocate(size);
    return ::operator new(size);
  }
  static void operator delete(void* state, std::size_t size) {
    if (size <= RecordPool::kSmallBlockSize) {
      RecordPool::Instance().Deallocate(state, size);
      return;
    }
    ::operator delete(state);
  }

  TaskBody get_return_object() { return TaskBody(TaskBody::Handle::from_promise(*this)); }
  std::suspend_always initial_suspend() noexcept { return {}; }
  std::suspend_always final_suspend() noexcept { return {}; }
  void return_void() { yielded = TaskBodyEnded{}; }
  void unhandled_exception() { yielded = std::current_exception(); }

  // A null value of any kind counts as nothing: wait one frame. The slot is
  // empty whenever a body resumes (whoever steps it takes out what it yielded,
  // or the step empties it first), so nothing is stored here: this is the
  // yield that most steps end with.
  std::suspend_always yield_value(std::nullptr_t) { return {}; }
  std::suspend_always yield_value(CoroutineEvent* event) { return Store(event); }
  std::suspend_always yield_value(std::shared_ptr<CoroutineEvent> event) { return Store(std::move(event)); }
  template <class T>
    requires std::is_base_of_v<engine::YieldInstruction, T>
  std::suspend_always yield_value(std::shared_ptr<T> instruction) {
    return Store(std::shared_ptr<engine::YieldInstruction>(std::move(instruction)));
  }
  std::suspend_always yield_value(std::shared_ptr<engine::WebRequest> request) { return Store(std::move(request)); }
  std::suspend_always yield_value(TaskBody&& nested) {
    if (nested.valid()) {
      yielded = std::move(nested);
    } else {
      yielded = std::monostate{};
    }
    return {};
  }
  std::suspend_always yield_value(std::any value) {
    yielded = std::move(value);
    return {};
  }
  template <class T>
    requires(!detail::IsTaskYieldKind<std::remove_cvref_t<T>>::value && std::is_copy_constructible_v<std::decay_t<T>>)
  std::suspend_always yield_value(T&& value) {
    yielded = std::any(std::forward<T>(value));
    return {};
  }

 private:
  template <class Pointer>
  std::suspend_always Store(Pointer value) {
    if (value) {
      yielded = std::move(value);
    } else {
      yielded = std::monostate{};
    }
    return {};
  }
};

void TaskBody::ClearYielded() {
  TaskBodySlot& slot = handle_.promise().yielded;
  if (!std::holds_alternative<std::monostate>(slot)) slot = std::monostate{};
}

void TaskBody::Step() {
  if (done()) return;
  ClearYielded();
  handle_.resume();
}

bool TaskBody::Resume() {
  if (done()) return false;
  ClearYielded();
  handle_.resume();
  if (!handle_.done()) return true;
  if (std::exception_ptr failure = TakeFailure()) std::rethrow_exception(std::move(failure));
  return false;
}

bool TaskBody::StepAndWaitsOneFrame() {
  Handle handle = handle_;
  handle.resume();
  return std::holds_alternative<std::monostate>(handle.promise().yielded);
}

bool TaskBody::YieldedNothing() const { return std::holds_alternative<std::monostate>(handle_.promise().yielded); }

std::exception_ptr TaskBody::TakeFailure() {
  if (!handle_) return nullptr;
  TaskBodySlot& slot = handle_.promise().yielded;
  auto* failure = std::get_if<std::exception_ptr>(&slot);
  if (!failure) return nullptr;
  std::exception_ptr taken = std::move(*failure);
  slot = TaskBodyEnded{};
  return taken;
}

TaskBodySlot TaskBody::TakeYielded() { return std::exchange(handle_.promise().yielded, std::monostate{}); }

TaskBodyPromise& TaskBody::promise() const { return handle_.promise(); }

}  // namespace qz
