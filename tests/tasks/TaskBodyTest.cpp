/*
 * Checks a coroutine body on its own, without a scheduler. A body is advanced by Resume, which
 * returns false at the end and rethrows a failure, or by Step, which keeps the failure until
 * TakeFailure fetches it. After either call the yielded value waits in a slot that YieldedNothing
 * inspects and TakeYielded empties. An ended body may be stepped again without effect.
 */
#include "tasks/TaskBody.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <variant>

namespace qz::testing {
namespace {

TaskBody TwoSlicesThenThrow() {
  co_yield nullptr;
  co_yield 7;
  throw std::runtime_error("broken body");
}

TEST(TaskBody, ResumeRethrowsTheFailureOnceAndTheBodyCountsAsEnded) {
  TaskBody body = TwoSlicesThenThrow();
  EXPECT_TRUE(body.Resume());
  EXPECT_TRUE(body.YieldedNothing());
  EXPECT_TRUE(body.Resume());
  EXPECT_FALSE(body.YieldedNothing());
  EXPECT_TRUE(std::holds_alternative<std::any>(body.TakeYielded()));
  EXPECT_THROW(body.Resume(), std::runtime_error);
  EXPECT_TRUE(body.done());
  EXPECT_FALSE(body.Resume());
  // Resume has already handed the exception to its caller, so none is left here. A failure is
  // delivered once, by one of the two ways.
  EXPECT_EQ(body.TakeFailure(), nullptr);
}

TEST(TaskBody, StepKeepsTheFailureForTakeFailure) {
  TaskBody body = TwoSlicesThenThrow();
  body.Step();
  body.Step();
  EXPECT_EQ(body.TakeFailure(), nullptr);  // suspended, nothing failed yet
  body.Step();
  EXPECT_TRUE(body.done());
  EXPECT_FALSE(body.YieldedNothing());
  std::exception_ptr failure = body.TakeFailure();
  ASSERT_NE(failure, nullptr);
  EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
  EXPECT_EQ(body.TakeFailure(), nullptr);
  EXPECT_FALSE(body.YieldedNothing());  // ended, even with its failure taken
  body.Step();  // an ended body is left alone
  EXPECT_TRUE(body.done());
}

TaskBody OneSlice() { co_yield nullptr; }

TEST(TaskBody, BodyThatRanToItsEndHasNotYieldedNothing) {
  TaskBody body = OneSlice();
  EXPECT_TRUE(body.Resume());
  EXPECT_TRUE(body.YieldedNothing());
  EXPECT_FALSE(body.Resume());
  EXPECT_TRUE(body.done());
  // The last yield was nullptr, yet the answer is now false: YieldedNothing holds only for a body
  // suspended at such a yield, not for an ended one.
  EXPECT_FALSE(body.YieldedNothing());
  EXPECT_EQ(body.TakeFailure(), nullptr);
}

TaskBody ValueThenNothing() {
  co_yield 7;
  co_yield nullptr;
}

// Somebody who steps a body without taking out what it yielded still sees
// the next slice's own result.
TEST(TaskBody, AStepEmptiesWhatTheLastSliceLeftInTheSlot) {
  for (bool rethrowing : {true, false}) {
    SCOPED_TRACE(rethrowing ? "Resume" : "Step");
    TaskBody body = ValueThenNothing();
    // Resume returns a bool and Step returns nothing, so the cast gives both branches of the
    // conditional the type void.
    auto step = [&] { rethrowing ? void(body.Resume()) : body.Step(); };
    step();
    EXPECT_FALSE(body.YieldedNothing());
    step();
    EXPECT_TRUE(body.YieldedNothing());
  }
}

TEST(TaskBody, EmptyBodyIsDone) {
  TaskBody body;
  EXPECT_TRUE(body.done());
  EXPECT_FALSE(body.Resume());
  body.Step();
  EXPECT_EQ(body.TakeFailure(), nullptr);
}

}  // namespace
}  // namespace qz::testing
