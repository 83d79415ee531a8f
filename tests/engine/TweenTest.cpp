/*
 * Runs tweens one frame at a time and checks the values, states and callbacks they leave behind.
 * The fixture owns a frame loop, and a test makes its tweens after the first step, moves the loop
 * on by hand and then reads the target. The expected counts rest on a frame of 1/30 s, so a
 * duration of 0.5 s means 15 steps. Tween settings are static and shared between tests, so they
 * are put back to their defaults before each one. The ease curves are plain functions and are
 * tested without a loop.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/Time.h"
#include "engine/Transform.h"
#include "engine/tween/TweenShortcuts.h"
#include "engine/tween/Tweens.h"

namespace {

using engine::FrameLoop;
using engine::GameObject;
using engine::Vector3;
using namespace engine::tween;

class TweenTest : public ::testing::Test {
 protected:
  // Settings outlive a single test, so assigning an empty value here keeps one test's changes from
  // reaching the next.
  void SetUp() override {
    Tweens::settings() = {};
    loop.Step();  // a running loop: the next frame advances a full step
  }
  // Steps until the tween completes; the number of frames it took.
  int FramesUntilComplete(const TweenPtr& tween, int limit = 1000) {
    // Counting starts at 1 and the check follows the step, so a tween that finishes in the very
    // next frame gives 1. The caller's pointer keeps the tween readable even though completion
    // also kills it.
    for (int frames = 1; frames <= limit; ++frames) {
      loop.Step();
      if (tween->IsComplete()) return frames;
    }
    // No expected count is negative, so a tween that never completes fails the comparison instead
    // of hanging the test.
    return -1;
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) loop.Step();
  }
  FrameLoop loop;
};

TEST_F(TweenTest, AOneSecondMoveAtThirtyFramesASecondLandsExactlyOnItsThirtiethFrame) {
  auto object = GameObject::Create("mover");
  auto tween = DOMove(*object->transform(), {10, -4, 2}, 1.0f);
  tween->SetEase(Ease::InOutQuad);
  // 29 frames are about 0.967 s of the one second, so the move must still be short of its end.
  Frames(29);
  EXPECT_FALSE(tween->IsComplete());
  EXPECT_NE(object->transform()->position().x, 10.0f);
  loop.Step();
  EXPECT_TRUE(tween->IsComplete());
  // The comparison is exact: the last frame has to give the end value itself, not an eased value
  // that comes close to it.
  EXPECT_EQ(object->transform()->position(), (Vector3{10, -4, 2}));
  EXPECT_FALSE(tween->IsActive()) << "auto-kill after completion";
}

TEST_F(TweenTest, ATweenMadeDuringAFrameStartsOnTheNextOne) {
  float value = 0;
  auto tween = Tweens::To<float>([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 0.1f);
  tween->SetEase(Ease::Linear);
  // 0.1 s is three frames of 1/30 s. SetUp's step came before the tween was made, so it adds
  // nothing to the count.
  EXPECT_EQ(FramesUntilComplete(tween), 3);
  EXPECT_EQ(value, 1.0f);
}

TEST_F(TweenTest, LoopsRestartYoyoAndIncrement) {
  struct Case {
    LoopType type;
    int loops;
    float expected;
  };
  // Restart plays 0 to 5 twice and ends at 5. Yoyo goes to 5 and back to 0. Incremental starts
  // each loop where the last one ended, so three loops reach 5, 10 and 15.
  for (const Case& c : {Case{LoopType::Restart, 2, 5.0f}, Case{LoopType::Yoyo, 2, 0.0f},
                        Case{LoopType::Incremental, 3, 15.0f}}) {
    float value = 0;
    int steps = 0;
    // The lambdas refer to locals of this pass. The tween must complete, and so be killed, before
    // the pass ends, or a later frame would write to a dead variable.
    auto tween = Tweens::To<float>([&] { return value; }, [&](const float& v) { value = v; }, 5.0f, 0.5f);
    tween->SetEase(Ease::Linear).SetLoops(c.loops, c.type).OnStepComplete([&] { ++steps; });
    // A loop of 0.5 s takes 15 frames, so the cases need 30, 30 and 45.
    EXPECT_EQ(FramesUntilComplete(tween), 15 * c.loops) << static_cast<int>(c.type);
    EXPECT_FLOAT_EQ(value, c.expected) << static_cast<int>(c.type);
    EXPECT_EQ(steps, c.loops) << "one step completion per loop";
  }
}

TEST_F(TweenTest, CallbacksRunInOrderAndCompleteOnce) {
  std::vector<std::string> calls;
  float value = 0;
  auto tween = Tweens::To<float>([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 0.1f);
  tween->OnStart([&] { calls.push_back("start"); })
      .OnComplete([&] { calls.push_back("complete"); })
      .OnKill([&] { calls.push_back("kill"); });
  // The tween is over after three frames. The other seven would show a callback that runs a second
  // time.
  Frames(10);
  EXPECT_EQ(calls, (std::vector<std::string>{"start", "complete", "kill"}));
}

TEST_F(TweenTest, DelayAndUnscaledTime) {
  float scaled = 0, unscaled = 0;
  auto a = Tweens::To<float>([&] { return scaled; }, [&](const float& v) { scaled = v; }, 1.0f, 0.5f);
  auto b = Tweens::To<float>([&] { return unscaled; }, [&](const float& v) { unscaled = v; }, 1.0f, 0.5f);
  // b ignores the time scale and waits before it moves: 0.5 s of delay and 0.5 s of duration make
  // 30 frames. a stays on game time.
  b->SetUpdate(true).SetDelay(0.5f);
  engine::Time::set_timeScale(0);
  EXPECT_EQ(FramesUntilComplete(b), 30) << "delay plus duration, on real time";
  EXPECT_EQ(scaled, 0.0f) << "game time stands still";
  engine::Time::set_timeScale(1);
  // At scale 0 the 30 frames above gave a no progress, so it still needs its full 0.5 s, which is
  // 15 frames.
  EXPECT_EQ(FramesUntilComplete(a), 15);
}

TEST_F(TweenTest, KillPauseAndPlayByTarget) {
  auto first = GameObject::Create("first");
  auto second = GameObject::Create("second");
  auto& t1 = *first->transform();
  auto& t2 = *second->transform();
  auto move = DOLocalMove(t1, {3, 0, 0}, 1);
  auto scale = DOScale(t1, {2, 2, 2}, 1);
  auto other = DOLocalMove(t2, {3, 0, 0}, 1);
  Frames(2);
  // The target is the transform, so this reaches both the move and the scale of the first object,
  // and the count is 2.
  EXPECT_EQ(Tweens::Pause(&t1), 2);
  Vector3 paused = t1.localPosition();
  Frames(5);
  EXPECT_EQ(t1.localPosition(), paused);
  EXPECT_NE(t2.localPosition(), (Vector3{}));
  // A paused tween does not count as tweening, yet it stays registered: Play below still finds
  // both.
  EXPECT_FALSE(Tweens::IsTweening(&t1));
  EXPECT_TRUE(Tweens::IsTweening(&t2));
  EXPECT_EQ(Tweens::Play(&t1), 2);
  EXPECT_EQ(Tweens::Kill(&t1), 2);
  EXPECT_FALSE(move->IsActive());
  EXPECT_FALSE(scale->IsActive());
  EXPECT_TRUE(other->IsActive());
  EXPECT_EQ(Tweens::Kill(&t1), 0) << "killed tweens are gone";
}

TEST_F(TweenTest, ATweenWhoseTargetIsDestroyedStops) {
  auto object = GameObject::Create("goes");
  auto tween = DOLocalMove(*object->transform(), {3, 0, 0}, 1);
  Frames(2);
  engine::Object::Destroy(object);
  // These frames give the destruction time to take effect and the tween time to notice that its
  // target is gone. The move lasts 30 frames, so it cannot have ended by itself.
  Frames(2);
  EXPECT_FALSE(tween->IsActive());
}

TEST_F(TweenTest, SafeModeKillsATweenWhoseSetterFails) {
  // With a duration of one second this tween would still be running at frame 5, so being inactive
  // there comes from the exception and not from completion.
  auto failing = Tweens::To<float>([] { return 0.0f; }, [](const float&) { throw std::runtime_error("gone"); }, 1.0f, 1);
  float value = 0;
  auto fine = Tweens::To<float>([&] { return value; }, [&](const float& v) { value = v; }, 1.0f, 0.1f);
  Frames(5);
  EXPECT_FALSE(failing->IsActive());
  EXPECT_EQ(value, 1.0f) << "the other tweens of the frame still ran";
}

TEST(EaseTest, EveryCurveRunsFromZeroToOneAndOutMirrorsIn) {
  struct Pair {
    Ease in, out;
  };
  for (const Pair& p : {Pair{Ease::InSine, Ease::OutSine}, Pair{Ease::InQuad, Ease::OutQuad},
                        Pair{Ease::InCubic, Ease::OutCubic}, Pair{Ease::InQuart, Ease::OutQuart},
                        Pair{Ease::InQuint, Ease::OutQuint}, Pair{Ease::InCirc, Ease::OutCirc},
                        Pair{Ease::InBack, Ease::OutBack}, Pair{Ease::InBounce, Ease::OutBounce}}) {
    EXPECT_EQ(Evaluate(p.in, 0), 0.0f);
    EXPECT_EQ(Evaluate(p.out, 1), 1.0f);
    // An out curve is its in curve turned around: Out(t) = 1 - In(1 - t). For the quadratic pair
    // at 0.25, In(0.75) is 0.5625, so Out(0.25) is 0.4375. The ends tested above must be exact,
    // while points between may differ by rounding.
    for (float t : {0.1f, 0.25f, 0.5f, 0.8f})
      EXPECT_NEAR(Evaluate(p.out, t), 1.0f - Evaluate(p.in, 1.0f - t), 1e-4) << static_cast<int>(p.in) << " at " << t;
  }
  EXPECT_FLOAT_EQ(Evaluate(Ease::InQuad, 0.5f), 0.25f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::OutQuad, 0.5f), 0.75f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::InCubic, 0.5f), 0.125f);
  EXPECT_FLOAT_EQ(Evaluate(Ease::Linear, 0.3f), 0.3f);
  EXPECT_LT(Evaluate(Ease::InBack, 0.2f), 0.0f) << "back overshoots";
}

TEST_F(TweenTest, SequenceTimelineOfAppendJoinPrependAndInsert) {
  // A tween that changes nothing, because the timeline depends on durations alone.
  auto wait = [](float seconds) {
    return Tweens::To<float>([] { return 0.0f; }, [](const float&) {}, 1.0f, seconds);
  };
  auto sequence = Tweens::NewSequence();
  sequence->Append(wait(1));           // A
  sequence->Append(wait(0.5f));        // B
  sequence->Join(wait(0.25f));         // C beside B
  sequence->AppendInterval(0.5f);
  sequence->Prepend(wait(2));          // D before everything
  sequence->Insert(0.1f, wait(0.2f));  // E
  std::vector<float> starts;
  // Starts come in the order the steps were added, and the interval has no entry of its own. A, B
  // and C first lie at 0, 1 and 1, and the interval moves the end from 1.5 to 2. Prepending D
  // shifts them by 2 s to 2, 3 and 3 and the end to 4. E is inserted after that, at an absolute
  // 0.1.
  for (int i = 0; i < sequence->StepCount(); ++i) starts.push_back(sequence->StepStart(i));
  EXPECT_EQ(starts, (std::vector<float>{2, 3, 3, 0, 0.1f}));
  EXPECT_FLOAT_EQ(sequence->Duration(), 4.0f);
}

TEST_F(TweenTest, SequenceStepsReadTheirStartWhenReached) {
  auto object = GameObject::Create("walker");
  auto& t = *object->transform();
  auto sequence = Tweens::NewSequence();
  sequence->Append(DOLocalMove(t, {10, 0, 0}, 1));
  sequence->Append(DOLocalMove(t, {20, 0, 0}, 1));
  bool calledBack = false;
  // 1.5 s is frame 45, so the callback must not have run at frame 30 but must have by frame 45.
  sequence->InsertCallback(1.5f, [&] { calledBack = true; });
  // A linear ease on the sequence keeps its timeline even, so frame 30 of 60 is exactly where the
  // first move ends and the second begins.
  sequence->SetEase(Ease::Linear);
  Frames(30);
  EXPECT_FLOAT_EQ(t.localPosition().x, 10.0f);
  EXPECT_FALSE(calledBack);
  Frames(15);
  EXPECT_TRUE(calledBack);
  EXPECT_GT(t.localPosition().x, 10.0f);
  Frames(15);
  EXPECT_FLOAT_EQ(t.localPosition().x, 20.0f);
  EXPECT_TRUE(sequence->IsComplete());
}

TEST_F(TweenTest, RotationsTurnTheShortWayOrBeyond360) {
  auto object = GameObject::Create("turner");
  auto& t = *object->transform();
  t.set_localEulerAngles({0, 0, 350});
  auto fast = DORotate(t, {0, 0, 10}, 0.5f, RotateMode::Fast);
  fast->SetEase(Ease::Linear);
  Frames(15);
  // The angle is kept as 350 + 20 = 370 and is not wrapped back to 10.
  EXPECT_NEAR(t.localEulerAngles().z, 370.0f, 1e-3) << "20 degrees forward, not 340 back";
  t.set_localEulerAngles({0, 0, 0});
  // By the short way 0 to 720 would be no turn at all; this mode makes both full turns. The first
  // rotation has finished its 15 frames, so it no longer writes the angle.
  auto beyond = DORotate(t, {0, 0, 720}, 0.5f, RotateMode::FastBeyond360);
  Frames(15);
  EXPECT_NEAR(t.localEulerAngles().z, 720.0f, 1e-3);
}

TEST_F(TweenTest, AShakeStaysWithinItsStrengthAndEndsWhereItBegan) {
  auto object = GameObject::Create("shaker");
  auto& t = *object->transform();
  t.set_localPosition({5, 5, 0});
  auto shake = DOShakePosition(t, 1, {2, 1, 0}, 10, 90);
  for (int i = 0; i < 30; ++i) {
    loop.Step();
    Vector3 p = t.localPosition();
    // The limits lie around the starting point and differ by axis. The small extra allows for
    // float rounding.
    EXPECT_LE(std::abs(p.x - 5), 2.0f + 1e-4);
    EXPECT_LE(std::abs(p.y - 5), 1.0f + 1e-4);
  }
  EXPECT_TRUE(shake->IsComplete());
  EXPECT_EQ(t.localPosition(), (Vector3{5, 5, 0}));
}

TEST_F(TweenTest, AJumpHopsAndLands) {
  auto object = GameObject::Create("jumper");
  auto& t = *object->transform();
  auto jump = DOJump(t, {10, 0, 0}, 3, 2, 1);
  jump->SetEase(Ease::Linear);
  Frames(8);  // a quarter of the way: the top of the first hop
  // Two hops in 30 frames take 15 each, so the top lies at frame 7.5. Frame 8 is just past it,
  // hence the tolerance.
  EXPECT_NEAR(t.position().y, 3.0f, 0.1f);
  Frames(22);
  EXPECT_EQ(t.position(), (Vector3{10, 0, 0}));
}

TEST_F(TweenTest, MaterialPropertiesTween) {
  auto material = engine::Material::Create();
  material->SetFloat("_Radius", 1);
  // The returned tweens are dropped here and still run, so the caller need not hold the pointer.
  DOFloat(*material, 0.25f, "_Radius", 0.5f);
  DOVector(*material, {1, 2, 3, 4}, "_Center", 0.5f);
  Frames(15);
  EXPECT_FLOAT_EQ(material->GetFloat("_Radius"), 0.25f);
  EXPECT_EQ(material->GetVector("_Center"), (engine::Vector4{1, 2, 3, 4}));
}

}  // namespace
