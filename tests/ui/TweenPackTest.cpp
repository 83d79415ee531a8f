/*
 * Checks the timing of tween sequences: where a step starts, how long the whole sequence lasts and
 * what the transform looks like after a number of frames. Each test takes the sequence from
 * GetEmptySequence, which already holds one 0.1 s step, so added steps are counted from index 1.
 * Starts and durations can be read straight after a step is added, but movement needs Play and
 * then steps of the frame loop.
 */
#include <gtest/gtest.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "ui/TweenPack.h"

namespace {

using qz::TweenPack;

class TweenPackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TweenPack::Init();
    loop.Step();
  }
  engine::FrameLoop loop;
};

TEST_F(TweenPackTest, AnEmptySequenceLastsATenthOfASecondAndWaitsToBePlayed) {
  auto sequence = TweenPack::GetEmptySequence();
  EXPECT_FLOAT_EQ(sequence->Duration(), 0.1f);
  EXPECT_EQ(sequence->StepCount(), 1);
  // Ten frames at 30 a second are about 0.33 s, well past the 0.1 s duration, so only the pause
  // can explain an incomplete sequence.
  for (int i = 0; i < 10; ++i) loop.Step();
  EXPECT_FALSE(sequence->IsComplete()) << "paused until played";
  sequence->Play();
  for (int i = 0; i < 3; ++i) loop.Step();
  EXPECT_TRUE(sequence->IsComplete());
}

TEST_F(TweenPackTest, CountingTimeJoinedIsAppended) {
  auto sequence = TweenPack::GetEmptySequence();
  TweenPack::DoCountingTime(sequence, 2, 0, TweenPack::ETweenAddKind::Join);
  // Although Join is asked for, the count starts when the empty step ends, and the total is 0.1 +
  // 2 = 2.1 s. A true join would start at 0 and give 2 s.
  EXPECT_FLOAT_EQ(sequence->StepStart(1), 0.1f);
  EXPECT_FLOAT_EQ(sequence->Duration(), 2.1f);
  TweenPack::DoCountingTime(sequence, 1, 0, TweenPack::ETweenAddKind::Prepend);
  // The prepended second takes the front and pushes the rest back, hence 2.1 + 1 = 3.1 s.
  EXPECT_FLOAT_EQ(sequence->StepStart(2), 0.0f);
  EXPECT_FLOAT_EQ(sequence->Duration(), 3.1f);
}

TEST_F(TweenPackTest, TransformStepsAppendJoinOrPrependByKind) {
  auto object = engine::GameObject::Create("npc");
  auto& t = *object->transform();
  struct Case {
    int kind;
    float expectedStart;
    float expectedDuration;
  };
  // After the empty 0.1 s step and a 1 s move appended at 0.1.
  for (const Case& c : {Case{1, 1.1f, 1.6f}, Case{2, 0.1f, 1.1f}, Case{3, 0.0f, 1.6f}, Case{0, 0.0f, 1.6f},
                        Case{7, 0.0f, 1.6f}}) {
    auto sequence = TweenPack::GetEmptySequence();
    TweenPack::DoMove(sequence, t, {1, 2, 3}, 1, 1);
    // Kind 1 appends: start 1.1, end 1.6. Kind 2 joins the previous move at 0.1 and ends at 0.6,
    // so the total stays 1.1. Kind 3 goes to the front and shifts the rest by 0.5. The values 0
    // and 7 act like 3.
    TweenPack::DoLocalMove(sequence, t, {4, 5, 6}, 0.5f, c.kind);
    EXPECT_FLOAT_EQ(sequence->StepStart(2), c.expectedStart) << "kind " << c.kind;
    EXPECT_FLOAT_EQ(sequence->Duration(), c.expectedDuration) << "kind " << c.kind;
  }
}

TEST_F(TweenPackTest, ASequenceOfStepsPlaysThemInOrder) {
  auto object = engine::GameObject::Create("npc");
  auto& t = *object->transform();
  auto sequence = TweenPack::GetEmptySequence();
  // With the empty step in front, the move runs from 0.1 to 0.6 s, the rotation to 1.1 s and the
  // shake to 1.6 s.
  TweenPack::DoLocalMove(sequence, t, {3, 0, 0}, 0.5f, 1);
  TweenPack::DoRotate(sequence, t, {0, 0, 720}, 0.5f, 1);
  TweenPack::DoShake(sequence, t, 0.5f, {1, 1, 0}, 10, 90, 1);
  sequence->Play();
  for (int i = 0; i < 20; ++i) loop.Step();
  EXPECT_FLOAT_EQ(t.localPosition().x, 3.0f) << "the move is done by 0.6 s";
  // Sixty frames in all make 2 s, beyond the 1.6 s end.
  for (int i = 0; i < 40; ++i) loop.Step();
  // The angle is expected as 720, not wrapped to 0, which would hide whether it turned at all.
  EXPECT_NEAR(t.localEulerAngles().z, 720.0f, 1e-3) << "turned the full two rounds";
  EXPECT_EQ(t.localPosition(), (engine::Vector3{3, 0, 0})) << "the shake ends where it began";
  EXPECT_TRUE(sequence->IsComplete());
}

}  // namespace
