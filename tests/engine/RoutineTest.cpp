/*
 * Runs coroutines on a simulated frame loop and checks when they resume and what ends them.
 * StartCoroutine runs a body up to its first yield straight away, and later steps happen inside
 * FrameLoop::Step once the yielded wait is over. A routine also depends on its owner: stopping it,
 * or deactivating or destroying the owner, ends it. The tests count steps or record frame numbers,
 * so the step taken at the start has to be included in each expected number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/Coroutine.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "support/TestSupport.h"

namespace {

using engine::FrameLoop;
using engine::GameObject;
using engine::Routine;
using engine::Time;

// Adds nothing to Behaviour; it only gives routines an owner.
struct Host : engine::Behaviour {};

// The pointer is not owning: the scene holds the object, so it is valid only until the component
// or its object is destroyed.
Host* MakeHost() { return GameObject::Create("Host")->AddComponent<Host>(); }

// Steps until the predicate holds and returns the frame on which it first did.
int FrameWhen(FrameLoop& loop, const std::function<bool()>& predicate, int limit = 200) {
  // The predicate is checked before stepping, so a condition that already holds returns the
  // current frame without running another. The result -1 for giving up lies outside the tolerances
  // used by the callers, so a timeout fails their checks.
  for (int i = 0; i < limit; ++i) {
    if (predicate()) return Time::frameCount();
    loop.Step();
  }
  return -1;
}

TEST(Routines, FirstStepRunsInsideStartAndNullWaitsOneFrame) {
  FrameLoop loop;
  std::vector<int> frames;
  auto body = [&]() -> Routine {
    frames.push_back(Time::frameCount());
    co_yield nullptr;
    frames.push_back(Time::frameCount());
    co_yield nullptr;
    frames.push_back(Time::frameCount());
  };
  loop.Step();  // frame 1
  auto handle = MakeHost()->StartCoroutine(body());
  EXPECT_EQ(frames, (std::vector<int>{1}));
  loop.Step();
  loop.Step();
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 3}));
  // Each null yield costs one frame, so the steps fall in frames 1, 2 and 3. The body runs off its
  // end in frame 3, and the handle reports that without a further step.
  EXPECT_TRUE(handle->finished());
}

TEST(Routines, WaitsOnGameTimeRealTimeAndTimeScale) {
  FrameLoop loop;  // 1/30 s per frame
  bool gameDone = false, realDone = false;
  Time::set_timeScale(0.5);
  auto host = MakeHost();
  // A coroutine lambda must outlive its routine: its captures live in the closure.
  auto waitGame = [&]() -> Routine {
    co_yield engine::Wait(1.0);
    gameDone = true;
  };
  auto waitReal = [&]() -> Routine {
    co_yield engine::WaitRealtime(1.0);
    realDone = true;
  };
  host->StartCoroutine(waitGame());
  host->StartCoroutine(waitReal());
  // The shorter wait has to be polled first. Were the game wait polled first, the real one would
  // be long over and FrameWhen would report the later frame for both.
  int realFrame = FrameWhen(loop, [&] { return realDone; });
  int gameFrame = FrameWhen(loop, [&] { return gameDone; });
  EXPECT_NEAR(realFrame, 31, 1);
  // Time in frame n is (n - 1) / 30 s, as the first frame has no duration, so one second is
  // reached in frame 31. At half speed each frame adds 1/60 s, which moves it to frame 61. The
  // tolerance allows for rounding at the boundary.
  EXPECT_NEAR(gameFrame, 61, 2) << "game time runs at half speed";
}

TEST(Routines, AsyncOperationOtherRoutineAndEndOfFrame) {
  FrameLoop loop;
  auto operation = std::make_shared<engine::AsyncOperation>();
  std::vector<std::string> order;
  auto host = MakeHost();
  auto innerBody = [&]() -> Routine {
    co_yield operation;
    order.push_back("inner resumed");
  };
  auto inner = host->StartCoroutine(innerBody());
  auto outerBody = [&]() -> Routine {
    co_yield inner;
    order.push_back("outer resumed");
    co_yield engine::EndOfFrame();
    order.push_back("end of frame");
  };
  host->StartCoroutine(outerBody());
  loop.Step();
  loop.Step();
  EXPECT_TRUE(order.empty());
  // Completed between steps, so nothing resumes until the next Step. That one step then has to
  // carry the whole chain: the inner routine, the outer one waiting on it, and the end of the
  // frame.
  operation->Complete();
  loop.Step();
  // A routine waiting on another resumes in the frame in which the other ends.
  EXPECT_EQ(order, (std::vector<std::string>{"inner resumed", "outer resumed", "end of frame"}));
}

TEST(Routines, StopDeactivationAndFailuresEndRoutines) {
  FrameLoop loop;
  testsupport::LogCapture capture;
  int ticks = 0;
  auto forever = [&]() -> Routine {
    for (;;) {
      ++ticks;
      co_yield nullptr;
    }
  };
  auto host = MakeHost();
  auto handle = host->StartCoroutine(forever());
  loop.Step();
  host->StopCoroutine(handle);
  loop.Step();
  // One tick comes from the start and one from the first Step; the Step after StopCoroutine adds
  // none.
  EXPECT_EQ(ticks, 2);
  EXPECT_TRUE(handle->finished());

  auto second = host->StartCoroutine(forever());
  // The start has already made the third tick, so the next Step must add nothing.
  host->gameObject()->SetActive(false);
  loop.Step();
  EXPECT_EQ(ticks, 3) << "a routine stops with its object";
  EXPECT_TRUE(second->finished());

  host->gameObject()->SetActive(true);
  auto failingBody = []() -> Routine {
    // The yield puts the throw inside Step instead of inside StartCoroutine, so it is the loop
    // that has to catch and log it.
    co_yield nullptr;
    throw std::runtime_error("routine failed");
  };
  auto failing = host->StartCoroutine(failingBody());
  loop.Step();
  EXPECT_TRUE(failing->finished());
  EXPECT_TRUE(capture.Contains(engine::LogType::Exception, "routine failed"));
}

// Counts its steps until its owner goes; the owner may be taken away by an
// earlier routine's step in the same pass.
TEST(Routines, ARoutineEndsInThePassAfterItsOwnerWent) {
  struct Case {
    const char* name;
    std::function<void(Host* owner)> takeAway;
  };
  const Case cases[] = {
      {"deactivated", [](Host* owner) { owner->gameObject()->SetActive(false); }},
      {"parent deactivated",
       [](Host* owner) { owner->gameObject()->transform()->parent()->gameObject()->SetActive(false); }},
      {"moved under an inactive object",
       [](Host* owner) {
         auto inactive = GameObject::Create("Inactive");
         inactive->SetActive(false);
         owner->gameObject()->transform()->SetParent(inactive->transform());
       }},
      {"destroyed", [](Host* owner) { engine::Object::DestroyImmediate(owner); }},
      {"its object destroyed", [](Host* owner) { engine::Object::DestroyImmediate(owner->gameObject()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new loop for each case, so that objects left by one way of losing the owner do not affect
    // the next.
    FrameLoop loop;
    Host* owner = MakeHost();
    // The owner needs a parent because one case switches that parent off instead of the owner.
    owner->gameObject()->transform()->SetParent(GameObject::Create("Parent")->transform());
    int steps = 0;
    bool takeAway = false;
    auto counted = [&]() -> Routine {
      for (;;) {
        ++steps;
        co_yield nullptr;
      }
    };
    auto taker = [&]() -> Routine {
      for (;;) {
        if (takeAway) {
          // Cleared before the call so that the owner is taken away once; later passes must not
          // touch a pointer that may be gone.
          takeAway = false;
          c.takeAway(owner);
        }
        co_yield nullptr;
      }
    };
    MakeHost()->StartCoroutine(taker());  // steps first in every pass
    auto handle = owner->StartCoroutine(counted());
    loop.Step();
    loop.Step();
    // One step from the start and two from the loop. The counter must stay there, since the taker
    // acts earlier in the very next pass.
    ASSERT_EQ(steps, 3);
    takeAway = true;
    loop.Step();
    loop.Step();
    EXPECT_EQ(steps, 3) << "the owner went before its routine's turn in the pass";
    EXPECT_TRUE(handle->finished());
  }
}

TEST(Routines, ARoutineStartedOnAnInactiveObjectRunsOnlyItsFirstStep) {
  FrameLoop loop;
  Host* owner = MakeHost();
  owner->gameObject()->SetActive(false);
  loop.Step();  // nothing changes between this pass and the start
  int steps = 0;
  auto counted = [&]() -> Routine {
    for (;;) {
      ++steps;
      co_yield nullptr;
    }
  };
  auto handle = owner->StartCoroutine(counted());
  loop.Step();
  loop.Step();
  // The step is the one made by StartCoroutine itself. The routine must then be ended even though
  // the object's state did not change after the start.
  EXPECT_EQ(steps, 1);
  EXPECT_TRUE(handle->finished());
}

TEST(Routines, SelfStopInsideAStepIsFinal) {
  FrameLoop loop;
  auto host = MakeHost();
  std::shared_ptr<engine::Coroutine> self;
  int steps = 0;
  auto body = [&]() -> Routine {
    for (;;) {
      ++steps;
      // The first step runs inside StartCoroutine, before self is assigned, so the stop waits for
      // the second. The body still goes on to its yield after stopping itself, and it must not be
      // resumed from there.
      if (steps == 2) host->StopCoroutine(self);
      co_yield nullptr;
    }
  };
  self = host->StartCoroutine(body());
  for (int i = 0; i < 4; ++i) loop.Step();
  EXPECT_EQ(steps, 2);
}

TEST(Clocks, SimulatedClockAdvancesFixedStepsAndTheLocalDate) {
  FrameLoop loop;
  auto startDate = Time::Now();
  for (int i = 0; i < 30; ++i) loop.Step();
  EXPECT_EQ(Time::frameCount(), 30);
  // Thirty steps give 29 frame lengths of game time but 30 of real time, because the first frame
  // counts as zero long.
  EXPECT_NEAR(Time::time(), 29.0 / 30.0, 1e-9) << "the first frame has no duration";
  EXPECT_NEAR(Time::realtimeSinceStartup(), 1.0, 1e-9);
  EXPECT_NEAR(std::chrono::duration<double>(Time::Now() - startDate).count(), 1.0, 1e-3);
  // Extra time added between two steps is counted in the next frame: 0.5 + 1/30 s.
  loop.simulatedClock()->Advance(0.5);
  loop.Step();
  EXPECT_NEAR(Time::unscaledDeltaTime(), 0.5 + 1.0 / 30.0, 1e-9) << "work inside a frame makes it longer";
}

}  // namespace
