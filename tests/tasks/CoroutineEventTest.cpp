/*
 * Tests how tasks park on a CoroutineEvent and are resumed from it. A task that yields the event
 * leaves the frame loop and waits in the event's queue until a Continue call runs it on, inside
 * that call. The tests follow this through the order of log entries, the handle in coroutine(),
 * and the end notices collected through Note().
 */
#include "tasks/CoroutineEvent.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tasks/Coroutines.h"
#include "tasks/TaskFixture.h"

namespace qz::testing {
namespace {

using ::testing::ElementsAre;

// Parks on the event `times` times, noting "<name>" each time it runs.
TaskBody Parks(CoroutineEvent& event, std::vector<std::string>& log, std::string name, int times) {
  // The first pass runs inside Start, so with times = 2 the log gets the name at the start, the
  // name again at the first resume, and "done" at the second.
  for (int i = 0; i < times; ++i) {
    log.push_back(name);
    co_yield &event;
  }
  log.push_back(name + " done");
}

class EventTest : public TaskTest {
 protected:
  std::shared_ptr<CoroutineInfo> Park(const std::string& name, int times = 1) {
    return Coroutines::Start(Parks(event, log, name, times), Note());
  }

  CoroutineEvent event;
  std::vector<std::string> log;
};

// While parked, the task still counts as running and existing, but its coroutine() is null. Five
// frames therefore add nothing to the log, and no end notice arrives.
TEST_F(EventTest, YieldingAnEventParksTheTaskWithoutADriver) {
  auto info = Park("a");
  EXPECT_TRUE(info->IsRunning());
  EXPECT_TRUE(Coroutines::Exist(info));
  EXPECT_EQ(info->coroutine(), nullptr);
  ASSERT_EQ(event.pendingQueue().size(), 1u);
  EXPECT_EQ(event.pendingQueue().front(), info);
  Steps(5);
  EXPECT_THAT(log, ElementsAre("a"));
  EXPECT_TRUE(notices.empty());
}

TEST_F(EventTest, ContinueResumesTheOldestTaskInsideTheCall) {
  auto a = Park("a", 2);
  auto b = Park("b");
  // Resumes a, which logs its second "a" and parks again at the back of the queue, leaving b at
  // the front for the next call.
  event.Continue();
  EXPECT_THAT(log, ElementsAre("a", "b", "a"));
  // a parked again behind b.
  ASSERT_EQ(event.pendingQueue().size(), 2u);
  EXPECT_EQ(event.pendingQueue().front(), b);
  EXPECT_EQ(a->coroutine(), nullptr);

  event.Continue();
  EXPECT_THAT(log, ElementsAre("a", "b", "a", "b done"));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

// Asking for five with two queued resumes both and stops there.
TEST_F(EventTest, ContinueCountResumesAtMostThoseQueued) {
  Park("a");
  Park("b");
  event.Continue(5);
  EXPECT_THAT(log, ElementsAre("a", "b", "a done", "b done"));
  EXPECT_TRUE(event.pendingQueue().empty());
  EXPECT_EQ(Coroutines::coroutineCount(), 0);
}

TEST_F(EventTest, ContinueOnAnEmptyEventDoesNothing) {
  event.Continue();
  event.Continue(3);
  event.ContinueAll();
  EXPECT_TRUE(log.empty());
  EXPECT_TRUE(notices.empty());
}

// Both tasks park again during the first call. Draining the queue until it was empty would also
// log the "done" entries in that call, so the log shows that tasks which requeue wait for the next
// one.
TEST_F(EventTest, ContinueAllResumesOnlyTheTasksQueuedWhenCalled) {
  Park("a", 2);
  Park("b", 2);
  event.ContinueAll();
  EXPECT_THAT(log, ElementsAre("a", "b", "a", "b"));
  EXPECT_EQ(event.pendingQueue().size(), 2u);
  event.ContinueAll();
  EXPECT_THAT(log, ElementsAre("a", "b", "a", "b", "a done", "b done"));
}

// Once cleared, the task is no longer reachable through the event: it still reports IsRunning, yet
// Continue doesn't run it and no notice comes.
TEST_F(EventTest, ClearForgetsTheParkedTasksWithoutResumingThem) {
  auto info = Park("a");
  event.Clear();
  event.Continue();
  EXPECT_THAT(log, ElementsAre("a"));
  EXPECT_TRUE(info->IsRunning());
  EXPECT_TRUE(notices.empty());
}

TEST_F(EventTest, ResumedTaskGetsAFreshDriverAndGoesOnPerFrame) {
  Trace trace;
  // Event and trace are parameters, not captures, because a coroutine keeps its parameters in its
  // own frame while captures stay in the lambda object.
  auto body = [](CoroutineEvent& event, Trace& trace) -> TaskBody {
    co_yield &event;
    for (int i = 0; i < 3; ++i) {
      trace.push_back(Frame());
      co_yield nullptr;
    }
  };
  auto info = Coroutines::Start(body(event, trace), Note());
  Steps(2);
  event.Continue();
  ASSERT_NE(info->coroutine(), nullptr);
  EXPECT_FALSE(info->coroutine()->finished());
  Steps(3);
  // Continue runs the body in frame 2, which gives the first entry; frames 3 and 4 give the
  // others. Frame 5 leaves the loop, so the Ok notice carries 5.
  EXPECT_THAT(trace, ElementsAre(2, 3, 4));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
  EXPECT_EQ(notices[0].frame, 5);
}

TEST_F(EventTest, ParkedTaskNoticesAStopOnlyWhenResumed) {
  auto info = Park("a");
  Coroutines::StopCoroutine();
  Steps(3);
  EXPECT_TRUE(notices.empty());
  EXPECT_TRUE(info->IsRunning());
  // The resume is where the stop takes effect: the task ends with Break and the body goes no
  // further, so "a done" is never logged.
  event.Continue();
  EXPECT_THAT(log, ElementsAre("a"));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Break));
}

TaskBody WaitsThenParks(CoroutineEvent& event) {
  co_yield nullptr;
  co_yield &event;
  co_yield nullptr;
}

// Parking finishes the first handle and clears coroutine(), and the resume brings a different
// handle. When the body ends, by contrast, the finished handle stays in coroutine().
TEST_F(EventTest, EachDriverHasAHandleOfItsOwnThatFinishesWhenItEnds) {
  auto info = Coroutines::Start(WaitsThenParks(event), Note());
  auto first = info->coroutine();
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->finished());
  loop.Step();  // parks
  EXPECT_EQ(info->coroutine(), nullptr);
  EXPECT_TRUE(first->finished()) << "whoever waits on the parked driver goes on";

  event.Continue();
  auto second = info->coroutine();
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  EXPECT_FALSE(second->finished());
  loop.Step();  // ends
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
  EXPECT_EQ(info->coroutine(), second);
  EXPECT_TRUE(second->finished());
}

TaskBody ParksOnShared(std::shared_ptr<CoroutineEvent> event, std::vector<std::string>& log) {
  co_yield event;
  log.push_back("resumed");
}

TEST_F(EventTest, EventHeldBySharedPointerParksToo) {
  auto shared = std::make_shared<CoroutineEvent>();
  Coroutines::Start(ParksOnShared(shared, log), Note());
  EXPECT_EQ(shared->pendingQueue().size(), 1u);
  shared->Continue();
  EXPECT_THAT(log, ElementsAre("resumed"));
  EXPECT_THAT(Causes(), ElementsAre(ENotifyCause::Ok));
}

}  // namespace
}  // namespace qz::testing
