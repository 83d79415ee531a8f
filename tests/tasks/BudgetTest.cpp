// The per-frame time budget: task steps are postponed in frames that follow
// a slow frame, once the frame's task steps have used up maxCost.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/Time.h"
#include "tasks/Coroutines.h"
#include "tasks/TaskFixture.h"
#include "support/TestSupport.h"

namespace qz::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

// Each step takes `seconds` of real time.
TaskBody Burner(engine::SimulatedClock& clock, double seconds) {
  for (;;) {
    clock.Advance(seconds);
    co_yield nullptr;
  }
}

// Notes the frame and the postponement counter at each step.
TaskBody Probe(Trace& frames, std::vector<int>& delays, std::shared_ptr<CoroutineInfo>* self) {
  for (;;) {
    frames.push_back(Frame());
    delays.push_back(*self ? (*self)->delay() : 0);
    co_yield nullptr;
  }
}

class BudgetTest : public TaskTest {
 protected:
  // A burner that makes every frame slow (50 ms against a 33 ms target) and
  // spends the budget, then a probe that steps after it in every frame.
  void RunBurnerAndProbe(int frames) {
    burner = Coroutines::Start(Burner(*loop.simulatedClock(), 0.05));
    probe = Coroutines::Start(Probe(probeFrames, probeDelays, &probe));
    Steps(frames);
  }
  void DrawAlways(int value) {
    Coroutines::SetRandomSource([value] { return value; });
  }

  std::shared_ptr<CoroutineInfo> burner;
  std::shared_ptr<CoroutineInfo> probe;
  Trace probeFrames;
  std::vector<int> probeDelays;
};

TEST_F(BudgetTest, OffByDefault) {
  EXPECT_EQ(Coroutines::instance()->fpsGap(), 0);
  EXPECT_EQ(Coroutines::instance()->maxCost(), 0);
  DrawAlways(3);
  RunBurnerAndProbe(8);
  EXPECT_THAT(probeFrames, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
  EXPECT_FALSE(Coroutines::instance()->executeAdj());
}

struct Limit {
  int fps;
  double maxCost;
};

class BudgetOffTest : public BudgetTest, public ::testing::WithParamInterface<Limit> {};

TEST_P(BudgetOffTest, ZeroFpsOrZeroCostSwitchesTheBudgetOff) {
  Coroutines::SetCostTimeLimit(30, 0.005);
  Coroutines::SetCostTimeLimit(GetParam().fps, GetParam().maxCost);
  EXPECT_EQ(Coroutines::instance()->fpsGap(), 0);
  EXPECT_EQ(Coroutines::instance()->maxCost(), 0);
  DrawAlways(3);
  RunBurnerAndProbe(8);
  EXPECT_THAT(probeFrames, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
}

INSTANTIATE_TEST_SUITE_P(Limits, BudgetOffTest,
                         ::testing::Values(Limit{0, 0.01}, Limit{30, 0}, Limit{-5, 0.01}, Limit{30, -1}),
    [](const ::testing::TestParamInfo<Limit>& info) { return testsupport::CaseName("fps " + std::to_string(info.param.fps) + " cost " + std::to_string(info.param.maxCost) + " case " + std::to_string(info.index)); });

TEST_F(BudgetTest, SetCostTimeLimitStoresTheFrameInterval) {
  Coroutines::SetCostTimeLimit(20, 0.004);
  EXPECT_DOUBLE_EQ(Coroutines::instance()->fpsGap(), 0.05);
  EXPECT_DOUBLE_EQ(Coroutines::instance()->maxCost(), 0.004);
}

struct Postponement {
  std::string name;
  int draw;                   // what the random source returns
  std::vector<int> frames;    // frames at which the probe stepped
};

class PostponementTest : public BudgetTest, public ::testing::WithParamInterface<Postponement> {};

TEST_P(PostponementTest, ProbeStepsAfterAtMostThreePostponementsInARow) {
  Coroutines::SetCostTimeLimit(30, 0.01);
  DrawAlways(GetParam().draw);
  RunBurnerAndProbe(12);
  // Frame 1 follows no frame, so the budget first applies in frame 2.
  EXPECT_THAT(probeFrames, ElementsAreArray(GetParam().frames));
  // The burner steps first in each frame and is never postponed.
  EXPECT_EQ(burner->delay(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Draws, PostponementTest,
    ::testing::Values(
        // delay 0 always postpones; at 1 and 2 a draw of 3 postpones, then the counter resets.
        Postponement{"AlwaysPostpone", 3, {0, 1, 5, 9}},
        // a draw of 2 postpones at delay 1 only: 0 -> 1 -> 2 (postponed twice), run, stays 2 -> run...
        Postponement{"DrawTwo", 2, {0, 1, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
        // a draw of 0 never postpones at delay 1 or 2.
        Postponement{"NeverDraw", 0, {0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}),
    [](const auto& info) { return info.param.name; });

TEST_F(BudgetTest, DelayCounterFollowsTheRule) {
  Coroutines::SetCostTimeLimit(30, 0.01);
  DrawAlways(3);
  RunBurnerAndProbe(9);
  // Steps at frames 0, 1, 5, 9: the counter is reset to 0 by the run after three postponements.
  EXPECT_THAT(probeDelays, ElementsAre(0, 0, 0, 0));
  Steps(1);
  EXPECT_EQ(probe->delay(), 1);
}

TEST_F(BudgetTest, FramesWithinTheTargetAreNotBudgeted) {
  // 33 ms of frame plus 50 ms of burner stays within a 10 fps target.
  Coroutines::SetCostTimeLimit(10, 0.01);
  DrawAlways(3);
  RunBurnerAndProbe(8);
  EXPECT_FALSE(Coroutines::instance()->executeAdj());
  EXPECT_THAT(probeFrames, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
}

TEST_F(BudgetTest, BudgetSpentOnlyOnceTheFrameHasUsedMaxCost) {
  // 50 ms of burner against a budget of 60 ms: the probe still fits.
  Coroutines::SetCostTimeLimit(30, 0.06);
  DrawAlways(3);
  RunBurnerAndProbe(8);
  EXPECT_TRUE(Coroutines::instance()->executeAdj());
  EXPECT_FALSE(Coroutines::instance()->overTime());
  EXPECT_THAT(probeFrames, ElementsAre(0, 1, 2, 3, 4, 5, 6, 7, 8));
}

TEST_F(BudgetTest, UpdatePhaseResetsTheFrameState) {
  Coroutines::SetCostTimeLimit(30, 0.01);
  RunBurnerAndProbe(3);
  Coroutines* scheduler = Coroutines::instance();
  EXPECT_TRUE(scheduler->overTime());
  burner->Stop();
  Steps(2);  // the burner ends in the first frame; the second follows a fast frame
  EXPECT_FALSE(scheduler->executeAdj());
  EXPECT_FALSE(scheduler->overTime());
  // Real time at the start of the last frame; the frame's end moved the clock on by one step.
  EXPECT_DOUBLE_EQ(scheduler->elapsedTime(), engine::Time::realtimeSinceStartup() - loop.simulatedClock()->step());
}

// A task with many small items goes on with the next one in the same frame
// while the frame's budget lasts (real time, counted from the scheduler's
// update), and yields once it is spent.
TaskBody ItemsWithinBudget(int items, std::chrono::milliseconds each, Trace& frames) {
  for (int item = 0; item < items; ++item) {
    std::this_thread::sleep_for(each);
    frames.push_back(Frame());
    if (!Coroutines::WithinCostTime()) co_yield nullptr;
  }
}

TEST_F(BudgetTest, ItemsGoOnInTheSameFrameWhileTheBudgetLasts) {
  struct Case {
    double maxCost;  // 0: the default budget
    double budget;
  } cases[] = {{0.008, 0.008}, {0, Coroutines::STEP_COST_DEFAULT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.budget);
    Coroutines::SetCostTimeLimit(c.maxCost > 0 ? 30 : 0, c.maxCost);
    Steps(1);  // the scheduler's update starts the frame's budget
    Trace frames;
    auto task = Coroutines::Start(ItemsWithinBudget(40, std::chrono::milliseconds(1), frames));
    ASSERT_TRUE(loop.StepUntil([&] { return task->ended(); }, 30));
    std::map<int, int> perFrame;
    for (int frame : frames) ++perFrame[frame];
    int mostInOneFrame = 0;
    for (const auto& [frame, count] : perFrame) mostInOneFrame = std::max(mostInOneFrame, count);
    // Several items share a frame, but no frame takes all of them.
    EXPECT_GT(mostInOneFrame, 1);
    EXPECT_LE(mostInOneFrame, static_cast<int>(c.budget * 1000) + 1);
    EXPECT_GT(perFrame.size(), 1u);
  }
}

TEST_F(BudgetTest, AFrameWhoseBudgetThePostponementFoundSpentHasNoneLeft) {
  Coroutines::SetCostTimeLimit(30, 0.005);
  DrawAlways(3);
  // Every frame is slow and the burner spends the budget before the probe.
  RunBurnerAndProbe(2);
  EXPECT_TRUE(Coroutines::instance()->overTime());
  EXPECT_FALSE(Coroutines::WithinCostTime());
}

}  // namespace
}  // namespace qz::testing
