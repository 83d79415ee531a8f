/*
 * Steps a coroutine once and passes anything its body threw to the caller.
 */
#include "engine/Routine.h"

namespace engine {

bool Routine::Resume() {
  if (done()) return false;
  handle_.resume();
  if (auto failure = std::exchange(handle_.promise().failure, nullptr)) std::rethrow_exception(failure);
  return !handle_.done();
}

}  // namespace engine
