/*
 * Drives the coroutine scheduler one frame at a time and checks when slices run, how tasks end and
 * what a body may wait for. Coroutines::Start runs the first slice at once and returns the shared
 * record; later slices run as the fixture's loop steps. The ending comes back through a handler,
 * often the fixture's Note(), which keeps record, cause and frame in notices. The bodies write
 * into traces and flags owned by the test, which must outlive the steps that run them. Frames
 * count from 0, the one before the first step.
 */
#include "tasks/Coroutines.h"

#include <gtest/gtest.h>

#include <any>
#include <memory>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/WebRequest.h"
#include "engine/YieldInstruction.h"
#include "support/TestSupport.h"
#include "tasks/TaskFixture.h"

namespace qz::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(TaskTest, InstanceLivesOnItsOwnSceneObject) {
  Coroutines* scheduler = Coroutines::instance();
  ASSERT_NE(scheduler, nullptr);
  EXPECT_EQ(scheduler->gameObject()->name(), "Coroutines");
  EXPECT_EQ(engine::GameObject::Find("Coroutines"), scheduler->gameObject());
  EXPECT_EQ(Coroutines::instance(), scheduler);
  EXPECT_EQ(scheduler->coroutineList().capacity(), Coroutines::CAPACITY_DEFAULT_SIZE);

  // The object is destroyed at once, with no frame in between, so the next instance() call must
  // notice the dead scheduler and build a new one instead of returning the old pointer.
  engine::Object::DestroyImmediate(scheduler->gameObject());
  Coroutines* replacement = Coroutines::instance();
  ASSERT_NE(replacement, nullptr);
  EXPECT_TRUE(engine::Object::IsAlive(replacement->gameObject()));
  EXPECT_EQ(replacement->gameObject()->name(), "Coroutines");
}

// Three slices need only two steps, since the first runs at frame 0 inside Start. The body ends in
// its third slice, and the notice comes in that same frame, 2, not one pass later.
TEST_F(TaskTest, FirstSliceRunsInsideStartThenOneSlicePerFrame) {
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 3), Note());
  EXPECT_THAT(trace, ElementsAre(0));
  EXPECT_TRUE(info->IsRunning());
  EXPECT_TRUE(Coroutines::Exist(info));
  EXPECT_EQ(Coroutines::coroutineCount(), 1);
  ASSERT_NE(info->coroutine(), nullptr);

  Steps(2);
  EXPECT_THAT(trace, ElementsAre(0, 1, 2));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].cause, ENotifyCause::Ok);
  EXPECT_EQ(notices[0].info, info);
  EXPECT_EQ(notices[0].frame, 2);
  EXPECT_FALSE(info->IsRunning());
  EXPECT_TRUE(info->ended());
  // An index of -1 marks a record that is no longer in the scheduler's list. The record itself
  // lives on through the test's shared pointer.
  EXPECT_EQ(info->index(), -1);
  EXPECT_EQ(Coroutines::coroutineCount(), 0);
  EXPECT_TRUE(info->coroutine()->finished());
}

TEST_F(TaskTest, BodyEndingInItsFirstSliceIsOkDuringStart) {
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 1), Note());
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
  EXPECT_FALSE(Coroutines::Exist(info));
  EXPECT_FALSE(info->IsRunning());
  EXPECT_EQ(info->index(), -1);
  EXPECT_EQ(Coroutines::coroutineCount(), 0);
}

TEST_F(TaskTest, EmptyBodyEndsOk) {
  auto info = Coroutines::Start(TaskBody{}, Note());
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
  EXPECT_FALSE(Coroutines::Exist(info));
}

struct Step {
  std::string what;
  int frame;
  bool operator==(const Step&) const = default;
};
// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Step.
void PrintTo(const Step& step, std::ostream* out) { *out << step.what << "@" << step.frame; }

TaskBody Child(std::vector<Step>& steps) {
  steps.push_back({"child a", Frame()});
  co_yield nullptr;
  steps.push_back({"child b", Frame()});
}

// Takes the address of the caller's pointer because the first slice runs inside Start, before the
// result is assigned. Only the second slice may read *self.
TaskBody Parent(std::vector<Step>& steps, std::shared_ptr<CoroutineInfo>* self) {
  steps.push_back({"parent a", Frame()});
  co_yield Child(steps);
  steps.push_back({"parent b, depth " + std::to_string((*self)->nestingDepth()), Frame()});
}

// Frame 0 runs the parent up to its yield, which gives depth 1 before any code of the child has
// run. The child takes frames 1 and 2 and ends in 2; the parent goes on in frame 3, at depth 0
// again.
TEST_F(TaskTest, NestedBodyStartsOneFrameLaterAndParentResumesOneFrameAfterItEnds) {
  std::vector<Step> steps;
  std::shared_ptr<CoroutineInfo> info;
  info = Coroutines::Start(Parent(steps, &info), Note());
  EXPECT_EQ(info->nestingDepth(), 1u);
  Steps(3);
  EXPECT_THAT(steps, ElementsAre(Step{"parent a", 0}, Step{"child a", 1}, Step{"child b", 2},
                                 Step{"parent b, depth 0", 3}));
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].cause, ENotifyCause::Ok);
  EXPECT_EQ(notices[0].frame, 3);
}

TaskBody Empty() { co_return; }

TaskBody AlreadyEnded() {
  TaskBody body = Empty();
  body.Resume();
  return body;
}

TaskBody YieldsAnEndedBody(std::vector<Step>& steps) {
  steps.push_back({"parent a", Frame()});
  co_yield AlreadyEnded();
  steps.push_back({"parent b", Frame()});
}

// A body that somebody has already run to its end is stepped like one that
// ends in its first slice.
TEST_F(TaskTest, AnEndedBodyEndsAtItsFirstStep) {
  auto started = Coroutines::Start(AlreadyEnded(), Note());
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
  EXPECT_FALSE(Coroutines::Exist(started));

  // Frame 1 goes to the child, which is found to be over when it is stepped, and the parent goes
  // on in frame 2. An ended child still costs one frame.
  std::vector<Step> steps;
  Coroutines::Start(YieldsAnEndedBody(steps));
  Steps(3);
  EXPECT_THAT(steps, ElementsAre(Step{"parent a", 0}, Step{"parent b", 2}));
}

TaskBody NestedThrowing(bool& parentResumed) {
  co_yield Throwing(1, "pack truncated");
  parentResumed = true;
}

// The child yields in frame 1 and throws in frame 2. Four steps leave two more frames in which a
// parent that survived would set the flag.
TEST_F(TaskTest, FailureInNestedBodyEndsTheWholeTask) {
  testsupport::LogCapture log;
  bool parentResumed = false;
  auto info = Coroutines::Start(NestedThrowing(parentResumed), Note());
  Steps(4);
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Error));
  EXPECT_FALSE(parentResumed);
  EXPECT_EQ(info->errorMessage(), "pack truncated");
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "pack truncated"));
}

TaskBody WaitsThenMarks(double seconds, bool& reached) {
  co_yield engine::Wait(seconds);
  reached = true;
}

// At 1/30 s a frame, passes lie at about 0.033 and 0.067, so the deadline of 0.05 and the wait of
// 0.06 are both overdue at the same pass. The deadline wins, and the body gets no chance to
// finish.
TEST_F(TaskTest, PassedDeadlineReportsTimeOutEvenWhenTheBodyWouldHaveEnded) {
  bool reached = false;
  auto info = Coroutines::Start(WaitsThenMarks(0.06, reached), Note(), 0.05);
  EXPECT_DOUBLE_EQ(info->timeout(), 0.05);
  loop.StepUntil([&] { return !notices.empty(); });
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::TimeOut));
  EXPECT_FALSE(reached);
  EXPECT_GT(engine::Time::time(), 0.05);
  EXPECT_FALSE(Coroutines::Exist(info));
}

TEST_F(TaskTest, DeadlineIsCheckedAtEveryPass) {
  Trace trace;
  // timeout() gives the absolute deadline, not the length passed in. Starting at a time other than
  // 0 is what tells the two apart.
  Steps(2);  // game time 1/30
  double start = engine::Time::time();
  auto info = Coroutines::Start(Forever(trace), Note(), 0.05);
  EXPECT_DOUBLE_EQ(info->startTime(), start);
  EXPECT_DOUBLE_EQ(info->timeout(), start + 0.05);
  // The deadline is 0.033 + 0.05, about 0.083. Slices run at 0.033 inside Start and at 0.067; the
  // pass at 0.1 is too late and ends the task, which leaves two entries.
  loop.StepUntil([&] { return !notices.empty(); });
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::TimeOut));
  // Slices ran while the game clock was at or before the deadline, none after.
  EXPECT_EQ(trace.size(), 2u);
  EXPECT_GT(engine::Time::time(), info->timeout());
}

TEST_F(TaskTest, NoTimeOutWhenNoneGiven) {
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 40), Note());
  EXPECT_EQ(info->timeout(), 0);
  Steps(45);
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

// Stop only marks the record, which counts as running until the next pass. That pass runs no
// further slice, so the trace ends at frame 1 while the Break notice carries frame 2.
TEST_F(TaskTest, StopEndsTheTaskAtItsNextPassWithBreak) {
  Trace trace;
  auto info = Coroutines::Start(Forever(trace), Note());
  loop.Step();
  info->Stop();
  EXPECT_TRUE(info->stopped());
  EXPECT_TRUE(info->IsRunning());
  loop.Step();
  EXPECT_THAT(trace, ElementsAre(0, 1));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Break));
  EXPECT_EQ(notices[0].frame, 2);
  EXPECT_FALSE(Coroutines::Exist(info));
}

// Senders are compared by address. By value, ownerB's task would stop together with ownerA's, as
// both hold 1.
TEST_F(TaskTest, StopBySenderMatchesTheVeryObjectOnly) {
  int ownerA = 1;
  int ownerB = 1;  // equal value, other object
  Trace trace;
  auto a1 = Coroutines::Start(Forever(trace), Note(), &ownerA);
  auto b = Coroutines::Start(Forever(trace), Note(), &ownerB);
  auto a2 = Coroutines::Start(Forever(trace), Note(), &ownerA, 10.0);
  auto none = Coroutines::Start(Forever(trace), Note());
  EXPECT_EQ(a1->sender(), &ownerA);

  Coroutines::StopCoroutine(&ownerA);
  loop.Step();
  EXPECT_TRUE(a1->ended());
  EXPECT_TRUE(a2->ended());
  EXPECT_FALSE(b->stopped());
  EXPECT_FALSE(none->stopped());
  EXPECT_EQ(Coroutines::coroutineCount(), 2);

  // Without a sender the call reaches the remaining tasks, including the one that was started with
  // none.
  Coroutines::StopCoroutine();
  loop.Step();
  EXPECT_EQ(Coroutines::coroutineCount(), 0);
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Break, ENotifyCause::Break, ENotifyCause::Break,
                                    ENotifyCause::Break));
}

TEST_F(TaskTest, StoppingAnEndedTaskHasNoEffect) {
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 2), Note());
  loop.Step();
  ASSERT_TRUE(info->ended());
  info->Stop();
  Coroutines::StopCoroutine();
  Steps(2);
  EXPECT_FALSE(info->stopped());
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

// The failing task leaves at frame 1, while the healthy one keeps its slices up to frame 3.
// Notices therefore come in order of ending, not of starting.
TEST_F(TaskTest, FailureEndsTheTaskWithErrorAndSparesTheOthers) {
  testsupport::LogCapture log;
  Trace trace;
  auto healthy = Coroutines::Start(Slices(trace, 4), Note());
  auto failing = Coroutines::Start(Throwing(1, "Disk full"), Note());
  loop.Step();
  EXPECT_TRUE(failing->ended());
  EXPECT_EQ(failing->errorMessage(), "Disk full");
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "Disk full"));
  Steps(3);
  EXPECT_THAT(trace, ElementsAre(0, 1, 2, 3));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Error, ENotifyCause::Ok));
}

// With no slice before the throw, the exception leaves the body while Start is running. Start
// turns it into an Error notice and a message instead of passing it to the caller.
TEST_F(TaskTest, FailureInTheFirstSliceIsReportedDuringStart) {
  testsupport::LogCapture log;
  auto info = Coroutines::Start(Throwing(0, "bad header"), Note());
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Error));
  EXPECT_EQ(info->errorMessage(), "bad header");
  EXPECT_FALSE(Coroutines::Exist(info));
}

TaskBody ThrowingSomethingElse() {
  co_yield nullptr;
  throw 42;
}

// An int has no what() text, so the message must come from elsewhere. The test asks only that
// there is one and that the failure is logged once.
TEST_F(TaskTest, FailureOfNoStandardTypeIsAnErrorToo) {
  testsupport::LogCapture log;
  auto info = Coroutines::Start(ThrowingSomethingElse(), Note());
  loop.Step();
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Error));
  EXPECT_FALSE(info->errorMessage().empty());
  EXPECT_EQ(log.Count(engine::LogType::Exception), 1u);
}

// The handler runs while the task is being ended. Its exception must not cut that work short, or
// the record would stay registered.
TEST_F(TaskTest, FailingCompletionHandlerIsLoggedAndTheRecordStillRemoved) {
  testsupport::LogCapture log;
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 2), [](const std::shared_ptr<CoroutineInfo>&, ENotifyCause) {
    throw std::runtime_error("handler broke");
  });
  loop.Step();
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "handler broke"));
  EXPECT_FALSE(Coroutines::Exist(info));
  EXPECT_EQ(Coroutines::coroutineCount(), 0);
  EXPECT_EQ(info->index(), -1);
}

// A task's own handler replaces the scheduler's and does not run beside it, so the second task
// adds nothing to fallback.
TEST_F(TaskTest, SchedulerHandlerIsTheFallbackForTasksWithoutOne) {
  std::vector<ENotifyCause> fallback;
  Coroutines::instance()->notifyHandler = [&](const std::shared_ptr<CoroutineInfo>&, ENotifyCause cause) {
    fallback.push_back(cause);
  };
  Trace trace;
  Coroutines::Start(Slices(trace, 1));
  Coroutines::Start(Slices(trace, 1), Note());
  EXPECT_THAT(fallback, ElementsAre(ENotifyCause::Ok));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

// Ending keeps an order: the record is marked as ended, the handler is called, and only then is
// the record taken out of the list. A handler must not read Exist() as a sign that the task still
// runs.
TEST_F(TaskTest, HandlerSeesTheRecordEndedButStillRegistered) {
  bool endedInHandler = false;
  bool registeredInHandler = false;
  Trace trace;
  Coroutines::Start(Slices(trace, 1), [&](const std::shared_ptr<CoroutineInfo>& info, ENotifyCause) {
    endedInHandler = info->ended();
    registeredInHandler = Coroutines::Exist(info);
  });
  EXPECT_TRUE(endedInHandler);
  EXPECT_TRUE(registeredInHandler);
}

// After four steps the body has just had its slice at frame 4, so nothing is pending. It ends at
// frame 9, within the next ten steps, and an ended record gives 0 for both figures.
TEST_F(TaskTest, ClockFiguresOfARecord) {
  Trace trace;
  auto info = Coroutines::Start(Slices(trace, 10));
  Steps(4);
  double now = engine::Time::time();
  EXPECT_DOUBLE_EQ(info->elapsedTime(), now - info->startTime());
  EXPECT_DOUBLE_EQ(info->lastExecuteTime(), now);
  EXPECT_DOUBLE_EQ(info->PendingTime(), 0);
  Steps(10);
  EXPECT_EQ(info->elapsedTime(), 0);
  EXPECT_EQ(info->PendingTime(), 0);
}

// ---- What a body may yield ----

TaskBody YieldsThenMarks(std::any value, Trace& trace) {
  trace.push_back(Frame());
  co_yield std::move(value);
  trace.push_back(Frame());
}

TaskBody YieldsValue(Trace& trace) {
  trace.push_back(Frame());
  co_yield 42;
  co_yield std::string("text");
  trace.push_back(Frame());
}

// A plain value costs one frame whatever it holds: the double resumes at frame 1, and the int
// followed by a string at frame 2.
TEST_F(TaskTest, OtherValuesWaitOneFrameEach) {
  Trace viaAny;
  Trace viaValue;
  Coroutines::Start(YieldsThenMarks(std::any(3.5), viaAny));
  Coroutines::Start(YieldsValue(viaValue));
  Steps(3);
  EXPECT_THAT(viaAny, ElementsAre(0, 1));
  EXPECT_THAT(viaValue, ElementsAre(0, 2));
}

TEST_F(TaskTest, WaitInstructionIsHandedToTheEngine) {
  bool reached = false;
  Coroutines::Start(WaitsThenMarks(0.2, reached), Note());
  loop.StepUntil([&] { return reached; });
  EXPECT_GE(engine::Time::time(), 0.2);
  EXPECT_LT(engine::Time::time(), 0.2 + 1.5 / 30);
}

TaskBody WaitsFor(std::shared_ptr<engine::YieldInstruction> instruction, int& resumedAt) {
  co_yield instruction;
  resumedAt = Frame();
}

TEST_F(TaskTest, YieldingAnotherTasksHandleWaitsUntilItEnds) {
  Trace trace;
  auto worker = Coroutines::Start(Slices(trace, 5));
  int resumedAt = -1;
  Coroutines::Start(WaitsFor(worker->coroutine(), resumedAt));
  loop.StepUntil([&] { return resumedAt >= 0; }, 2);
  EXPECT_EQ(trace.back(), 4);
  EXPECT_GE(resumedAt, 4);
}

// Complete is called between frames, so the body goes on only with the next step, the sixth.
TEST_F(TaskTest, YieldingAnAsyncOperationWaitsUntilItCompletes) {
  auto operation = std::make_shared<engine::AsyncOperation>();
  int resumedAt = -1;
  Coroutines::Start(WaitsFor(operation, resumedAt));
  Steps(5);
  EXPECT_EQ(resumedAt, -1);
  operation->Complete();
  loop.Step();
  EXPECT_EQ(resumedAt, 6);
}

// The pointer has a concrete instruction type but is empty. It must wait one frame, just as a
// plain nullptr does.
TaskBody YieldsNullInstruction(Trace& trace) {
  trace.push_back(Frame());
  co_yield std::shared_ptr<engine::WaitForSeconds>();
  trace.push_back(Frame());
}

TEST_F(TaskTest, NullInstructionCountsAsNothing) {
  Trace trace;
  Coroutines::Start(YieldsNullInstruction(trace));
  loop.Step();
  EXPECT_THAT(trace, ElementsAre(0, 1));
}

}  // namespace
}  // namespace qz::testing

namespace qz::testing {
namespace {

// The second slice switches off the scheduler that is running it. The slice still gets as far as
// its next yield, but the third entry must not be written.
TaskBody DeactivatesTheScheduler(Trace& trace) {
  trace.push_back(Frame());
  co_yield nullptr;
  trace.push_back(Frame());
  Coroutines::instance()->gameObject()->SetActive(false);
  co_yield nullptr;
  trace.push_back(Frame());
}

// coroutine() is first called when the drivers are already over, so the handle must be right even
// if nobody asked for it earlier. The tasks cover a driver that ended inside Start, one that ended
// at frame 1 and one cut off by deactivation.
TEST_F(TaskTest, HandleAskedForOnlyAfterTheDriverEndedIsFinished) {
  Trace trace;
  auto endedInStart = Coroutines::Start(Slices(trace, 1));
  auto endedLater = Coroutines::Start(Slices(trace, 2));
  auto stopped = Coroutines::Start(Forever(trace));
  loop.Step();
  Coroutines::instance()->gameObject()->SetActive(false);
  loop.Step();  // the pass ends every driver, not the tasks
  for (const auto& info : {endedInStart, endedLater, stopped}) {
    ASSERT_NE(info->coroutine(), nullptr);
    EXPECT_TRUE(info->coroutine()->finished());
  }
  EXPECT_FALSE(stopped->ended());
  EXPECT_TRUE(Coroutines::Exist(stopped));
}

TEST_F(TaskTest, StoppingTheDriverThroughItsHandleLeavesTheTaskRegistered) {
  Trace trace;
  auto info = Coroutines::Start(Forever(trace), Note());
  // Through the base reference the call reaches the engine's StopCoroutine, which takes a handle.
  // Called on Coroutines, the name would find the scheduler's own function, which stops by sender.
  engine::Behaviour& scheduler = *Coroutines::instance();
  scheduler.StopCoroutine(info->coroutine());
  Steps(2);
  EXPECT_THAT(trace, ElementsAre(0));
  EXPECT_TRUE(info->coroutine()->finished());
  EXPECT_TRUE(Coroutines::Exist(info));
  EXPECT_TRUE(notices.empty());
}

TEST_F(TaskTest, DeactivatingTheSchedulerStopsEveryDriverAtOnce) {
  Trace first;
  Trace second;
  Coroutines::Start(DeactivatesTheScheduler(first));
  Coroutines::Start(Forever(second));
  Steps(3);
  EXPECT_THAT(first, ElementsAre(0, 1));
  // The second driver comes after the first in the same pass and must not run.
  EXPECT_THAT(second, ElementsAre(0));
}

}  // namespace
}  // namespace qz::testing


namespace qz::testing {
namespace {

TaskBody Fetches(std::shared_ptr<engine::WebRequest> request, bool& doneWhenResumed) {
  request->SendWebRequest();
  co_yield request;
  doneWhenResumed = request->isDone();
}

// The cause is Ok although the request fails: waiting ends when the request is done, whatever its
// result, and no exception leaves the body.
TEST_F(TaskTest, YieldingAWebRequestWaitsUntilItIsDone) {
  // Nothing listens on port 1: the request fails quickly but not at once.
  auto request = engine::WebRequest::Get("http://127.0.0.1:1/none");
  bool doneWhenResumed = false;
  Coroutines::Start(Fetches(request, doneWhenResumed), Note());
  // Real network time passes here, so the test steps until the notice comes instead of counting
  // frames.
  ASSERT_TRUE(loop.StepUntil([&] { return !notices.empty(); }));
  EXPECT_TRUE(doneWhenResumed);
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

}  // namespace
}  // namespace qz::testing
