/*
 * Checks how a role's state becomes an animation id, when its setters restart the animation, and
 * how Update plays and tints a picture. The first two tests use a bare RoleController without a
 * picture. The fixture writes a one-body pack to a temporary folder, indexes it through the static
 * RolePicManager and then loads it into the role. From there FrameLoop::Step moves time on and
 * Update draws when a frame is due, so the two have to alternate.
 */
#include <gtest/gtest.h>

#include "SpriteFixtures.h"
#include "engine/FrameLoop.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "sprites/RoleController.h"
#include "sprites/RolePicManager.h"
#include "support/TestSupport.h"

namespace {

using namespace spritetest;
using qz::RoleController;

TEST(RoleController, AnimationTableFollowsStateFacingAndTrigger) {
  struct Case {
    const char* what;
    std::function<void(RoleController&)> set;
    int direction;
    int animation;
  };
  // Standing fits 8 plus the direction (3 gives 11, 0 gives 8) and battle idle 16 plus the
  // direction (1 gives 17, 0 gives 16). Rows that set two states fix which one wins.
  const Case cases[] = {
      {"standing", [](RoleController&) {}, 3, 11},
      {"moving", [](RoleController& r) { r.SetIsMoving(true); }, 6, 6},
      {"riding beats moving", [](RoleController& r) { r.SetIsMoving(true), r.SetIsRiding(true); }, 2, 20},
      {"sitting beats riding, half the direction", [](RoleController& r) { r.SetIsRiding(true), r.SetIsSitting(true); }, 5, 48},
      {"hello", [](RoleController& r) { r.Hello(); }, 4, 54},
      {"hello while moving plays moving", [](RoleController& r) { r.SetIsMoving(true), r.Hello(); }, 1, 1},
      {"a hit out of battle stands", [](RoleController& r) { r.Hit(); }, 0, 8},
      {"battle idle", [](RoleController& r) { r.SetInBattle(true); }, 1, 17},
      {"dead beats jumping", [](RoleController& r) { r.SetInBattle(true), r.SetIsDead(true), r.SetIsJumping(true); }, 1, 27},
      {"jumping", [](RoleController& r) { r.SetInBattle(true), r.SetIsJumping(true), r.Block(); }, 0, 32},
      {"block", [](RoleController& r) { r.SetInBattle(true), r.Block(); }, 1, 29},
      {"hit", [](RoleController& r) { r.SetInBattle(true), r.Hit(); }, 0, 30},
      {"one hand", [](RoleController& r) { r.SetInBattle(true), r.OneHandAttack(); }, 1, 35},
      {"two hands", [](RoleController& r) { r.SetInBattle(true), r.TwoHandAttack(); }, 0, 38},
      {"magic", [](RoleController& r) { r.SetInBattle(true), r.MagicAttack(); }, 1, 43},
      {"range", [](RoleController& r) { r.SetInBattle(true), r.RangeAttack(); }, 0, 44},
      {"hello in battle idles", [](RoleController& r) { r.SetInBattle(true), r.Hello(); }, 0, 16},
      {"battle beats sitting", [](RoleController& r) { r.SetIsSitting(true), r.SetInBattle(true); }, 1, 17},
  };
  for (const Case& c : cases) {
    // A new role for each row keeps flags and triggers of one row out of the next.
    RoleController role;
    c.set(role);
    role.SetDirection(c.direction);
    EXPECT_EQ(role.ChooseAnimationId(), c.animation) << c.what;
  }
}

TEST(RoleController, SettersResetOnlyOnAChange) {
  RoleController role;
  engine::FrameLoop loop;
  loop.Step();
  role.Update();  // draws nothing (no picture) but sets the next due time
  const double due = role.animationTime();
  EXPECT_GT(due, 0);
  // A new role is already not moving and faces 0, so both calls repeat the current value and must
  // leave the due time alone.
  role.SetIsMoving(false);
  role.SetDirection(0);
  EXPECT_EQ(role.animationTime(), due) << "unchanged values change nothing";
  role.SetDirection(3);
  EXPECT_EQ(role.animationTime(), 0);
}

class RoleControllerPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Body 1: standing down (12) of three frames, hit animation absent.
    qz::BmpArray frames;
    // The stored width grows with the frame (1, 2, 3 pixels), but the top left pixel has index 64
    // in all three, so TopLeft reads a drawn pixel whichever frame is showing.
    for (int f = 0; f < 3; ++f) frames.push_back(Frame(4, 2, 0, 0, 1 + f, 1, 64));
    ColorTable table = Table(50);
    *table[64] = qz::VKColor(100, 100, 100);
    const auto pack = qz::JmpWriter::WritePack(1, {{ERolePart::Body, 1, Record({{12, frames}}, table)}});
    testsupport::WriteFile(dir / "JMA_00001.jmxa", std::string(pack.begin(), pack.end()));
    qz::RolePicManager::Init(dir.path());
    role.bodyId = 1;
    role.UpdateJMP();
    // Direction 4 selects 8 + 4 = 12, the one animation in the pack.
    role.SetDirection(4);
  }
  void TearDown() override { qz::RolePicManager::Clear(); }
  // Steps frames until the controller has drawn once more.
  void NextDraw() {
    // A changed frame number is the sign of a draw, so this needs an animation of at least two
    // frames. After 20 steps without a change it gives up and leaves the result to the caller's
    // checks.
    const int before = role.animationFrame();
    for (int i = 0; i < 20 && role.animationFrame() == before; ++i) {
      loop.Step();
      role.Update();
    }
  }
  std::array<std::uint8_t, 3> TopLeft() const {
    const auto raw = role.texture()->GetRawTextureData();
    const std::size_t at = 4 * 3;  // row 1 from the bottom is the top row
    return {raw[at], raw[at + 1], raw[at + 2]};
  }

  testsupport::TempDir dir;
  engine::FrameLoop loop;
  RoleController role;
};

TEST_F(RoleControllerPlayTest, PlaysTheStandingLoopAndClearsATriggerAfterOneCycle) {
  ASSERT_TRUE(role.jmp());
  EXPECT_EQ(role.texture()->width(), 4);
  EXPECT_EQ(role.texture()->format(), engine::TextureFormat::RGB24);
  role.Hit();
  std::vector<int> frames;
  for (int i = 0; i < 4; ++i) {
    NextDraw();
    frames.push_back(role.animationFrame());
  }
  // Three frames wrap to 0 on the third draw, which completes the cycle; the id stays 12 because a
  // hit out of battle stands.
  EXPECT_EQ(frames, (std::vector<int>{1, 2, 0, 1}));
  EXPECT_EQ(role.animationId(), 12);
  EXPECT_EQ(role.animationTrigger(), qz::EAnimationTrigger::None);
}

TEST_F(RoleControllerPlayTest, TintsComeFromTheCompositeAndDoNotAccumulate) {
  // Index 64 starts part 4's block (4 * 16). The first tint alone would give 100 + 2 * 25 = 150;
  // the second starts again from 100 and gives 125, where adding up would give 175.
  role.ColorTint(4, 6, 4, 4);
  role.ColorTint(4, 5, 4, 4);
  NextDraw();
  EXPECT_EQ(TopLeft(), (std::array<std::uint8_t, 3>{125, 100, 100}));
  // The tint must not reach the loaded picture's own table, which still holds the 100 from the
  // pack.
  EXPECT_EQ(role.jmp()->colorTable[64]->r(), 100);
}

}  // namespace
