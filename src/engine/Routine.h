#pragma once

#include <any>
#include <coroutine>
#include <exception>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>

#include "engine/YieldInstruction.h"

namespace engine {

class WebRequest;

// What a routine hands to the engine each time it suspends: nothing (wait one
// frame), a wait instruction, a web request (wait until it is done) or any
// other value (wait one frame).
using RoutineYield = std::variant<std::monostate, std::shared_ptr<YieldInstruction>,
                                  std::shared_ptr<WebRequest>, std::any>;

// A resumable engine routine written as a C++20 coroutine:
//   engine::Routine Blink() { for (;;) { co_yield nullptr; co_yield Wait(0.5); } }
// It starts suspended; Resume runs it to its next co_yield or its end.
// Beware of coroutine lambdas: captures live in the closure object, so the
// lambda must outlive the routine (name it; never call a temporary lambda).
class Routine {
 public:
  struct promise_type {
    RoutineYield current;
    std::exception_ptr failure;

    Routine get_return_object() { return Routine(Handle::from_promise(*this)); }
    std::suspend_always initial_suspend() noexcept { return {}; }
    std::suspend_always final_suspend() noexcept { return {}; }
    void return_void() {}
    void unhandled_exception() { failure = std::current_exception(); }

    std::suspend_always yield_value(std::nullptr_t) {
      current = std::monostate{};
      return {};
    }
    std::suspend_always yield_value(RoutineYield value) {
      current = std::move(value);
      return {};
    }
    template <class T>
      requires std::is_base_of_v<YieldInstruction, T>
    std::suspend_always yield_value(std::shared_ptr<T> instruction) {
      current = std::shared_ptr<YieldInstruction>(std::move(instruction));
      return {};
    }
    std::suspend_always yield_value(std::shared_ptr<WebRequest> request) {
      current = std::move(request);
      return {};
    }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Routine() = default;
  explicit Routine(Handle handle) : handle_(handle) {}
  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      Reset();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  ~Routine() { Reset(); }

  bool valid() const { return static_cast<bool>(handle_); }
  bool done() const { return !handle_ || handle_.done(); }
  // Runs to the next suspension; false when the routine has ended. A failure
  // raised in the body is rethrown here, and the routine counts as ended.
  bool Resume() {
    if (done()) return false;
    handle_.resume();
    if (auto failure = std::exchange(handle_.promise().failure, nullptr)) std::rethrow_exception(failure);
    return !handle_.done();
  }
  // The routine's state in memory (to prefetch it).
  void* address() const { return handle_.address(); }
  const RoutineYield& current() const { return handle_.promise().current; }
  RoutineYield TakeCurrent() { return std::exchange(handle_.promise().current, std::monostate{}); }

 private:
  void Reset() {
    if (handle_) handle_.destroy();
    handle_ = {};
  }
  Handle handle_;
};

// Shorthands for yields.
inline std::shared_ptr<YieldInstruction> Wait(double seconds) { return std::make_shared<WaitForSeconds>(seconds); }
inline std::shared_ptr<YieldInstruction> WaitRealtime(double seconds) {
  return std::make_shared<WaitForSecondsRealtime>(seconds);
}
inline std::shared_ptr<YieldInstruction> EndOfFrame() { return std::make_shared<WaitForEndOfFrame>(); }

}  // namespace engine
