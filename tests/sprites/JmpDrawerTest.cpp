/*
 * Takes a JmpDrawer along its whole path: GenerateAndDraw gets the layers from a pack file through
 * RolePicManager, JmpAtlasMaker builds the atlas while the FrameLoop steps, and the drawer then
 * shows frames by their rectangles. The fixture writes a small pack and initialises RolePicManager
 * before each test, then clears it afterwards. Tests that concern only lookups skip the build and
 * hand a table of rectangles to DrawSpecial.
 */
#include <gtest/gtest.h>

#include "SpriteFixtures.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "engine/ui/RawImage.h"
#include "sprites/JmpAtlasMaker.h"
#include "sprites/JmpDrawer.h"
#include "sprites/RolePicManager.h"
#include "support/TestSupport.h"
#include "textures/TexturePool.h"

namespace {

using namespace spritetest;
using qz::AtlasRect;
using qz::AtlasRectTable;
using qz::JmpDrawer;

// Holds one role object with its widget and drawer, which are plain pointers to components of that
// object. The loop is declared first and is therefore destroyed last, after the object and the
// temporary directory.
class JmpDrawerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Body 1001: animation 8 of three frames, animation 1 of one frame
    // (colour 30, in the helm block). Hair 5: one frame of animation 8.
    qz::BmpArray standing = {Frame(8, 8, 0, 0, 4, 1, 20), Frame(8, 8, 0, 0, 4, 2, 20), Frame(8, 8, 0, 0, 4, 3, 20)};
    const auto pack = qz::JmpWriter::WritePack(
        1, {{ERolePart::Body, 1001, Record({{8, standing}, {1, {Frame(8, 8, 0, 0, 2, 2, 30)}}})},
            {ERolePart::Hair, 5, Record({{8, {Frame(8, 8, 0, 0, 1, 1, 40)}}})}});
    testsupport::WriteFile(dir / "JMA_00001.jmxa", std::string(pack.begin(), pack.end()));
    qz::RolePicManager::Init(dir.path());
    object = engine::GameObject::Create("Role", nullptr, true);
    widget = object->AddComponent<engine::ui::RawImage>();
    drawer = object->AddComponent<JmpDrawer>();
    drawer->luaListener = [this] { ++notified; };
  }
  void TearDown() override { qz::RolePicManager::Clear(); }

  // Varies only the first tint and the actions. The pack holds just body 1001 and hair 5, and the
  // other seven ids are 0.
  void Generate(int tint1, const std::optional<std::vector<int>>& actions = std::vector<int>{8}) {
    drawer->GenerateAndDraw(1001, 5, 0, 0, 0, 0, 0, 0, 0, tint1, 444444444, 444444444, 444444444, 444444444, actions);
  }
  bool WaitForAtlas() {
    // Relies on the drawer having no rectangles during a build; otherwise a wait after a second
    // Generate would end at once on the old atlas.
    return loop.StepUntil([&] { return drawer->atlasRects() != nullptr; }, 30);
  }
  // The key of the frame the widget shows.
  int ShownKey() const {
    // Finds the frame by comparing uv rectangles, so the atlas must already be there and its
    // rectangles must differ. Gives -1 if none matches.
    for (const auto& [key, rect] : drawer->atlasRects()->entries())
      if (rect.uvRect == widget->uvRect()) return key;
    return -1;
  }

  engine::FrameLoop loop;
  testsupport::TempDir dir;
  std::shared_ptr<engine::GameObject> object;
  engine::ui::RawImage* widget = nullptr;
  JmpDrawer* drawer = nullptr;
  int notified = 0;
};

TEST_F(JmpDrawerTest, TheKeyJoinsIdsTintsAndActions) {
  // The actions are joined in the order given, without sorting, so 8, 0 and 0, 8 make different
  // keys.
  EXPECT_EQ(JmpDrawer::AtlasKey({1, 2, 3}, {4, 5}, std::vector<int>{8, 0}), "1_2_3_4_5_8_0");
  EXPECT_EQ(JmpDrawer::AtlasKey({1}, {4}, std::nullopt), "1_4");
}

TEST_F(JmpDrawerTest, TheSameRequestBuildsOnceAndATintDigitRebuilds) {
  EXPECT_FALSE(widget->enabled()) << "the drawer hides its widget at creation";
  auto* maker = qz::JmpAtlasMaker::instance();
  const std::size_t before = maker->pendingCount();
  Generate(444444444);
  Generate(444444444);
  EXPECT_EQ(maker->pendingCount(), before + 1);
  EXPECT_EQ(notified, 1) << "the second request only tells the listener, even while the build runs";
  ASSERT_TRUE(WaitForAtlas());
  // One call came from the repeated request and one from the finished build.
  EXPECT_EQ(notified, 2);
  EXPECT_TRUE(widget->enabled());
  EXPECT_EQ(widget->texture(), drawer->atlas());
  EXPECT_EQ(drawer->atlas()->format(), engine::TextureFormat::RGB565);
  // One changed digit makes a new key, so the drawer lets go of its rectangles and queues another
  // build.
  Generate(444444445);
  EXPECT_EQ(maker->pendingCount(), 1u);
  EXPECT_FALSE(drawer->atlasRects()) << "building again";
}

TEST_F(JmpDrawerTest, ThreeFramesPlayInAFiveHertzLoop) {
  Generate(444444444);
  ASSERT_TRUE(WaitForAtlas());
  std::vector<int> shown = {ShownKey()};
  std::vector<double> changedAt;
  const double start = engine::Time::time();
  // In 1.1 seconds a change every 0.2 seconds happens five times, which with the starting frame
  // makes the six entries expected below.
  while (engine::Time::time() < start + 1.1) {
    loop.Step();
    if (ShownKey() != shown.back()) {
      shown.push_back(ShownKey());
      changedAt.push_back(engine::Time::time());
    }
  }
  EXPECT_EQ(shown, (std::vector<int>{800, 801, 802, 800, 801, 802}));
  // A change shows only when the loop steps, so the measured gaps may be off by a little.
  for (std::size_t i = 1; i < changedAt.size(); ++i) EXPECT_NEAR(changedAt[i] - changedAt[i - 1], 0.2, 0.034);
}

TEST_F(JmpDrawerTest, TintsReachTheAtlasPixels) {
  Generate(444444444, std::vector<int>{1});
  ASSERT_TRUE(WaitForAtlas());
  // Copied, because the bytes belong to a texture that the next Generate may give back or replace.
  const std::vector<std::uint8_t> plain(drawer->atlas()->GetRawTextureData().begin(), drawer->atlas()->GetRawTextureData().end());
  // Raises the fourth and fifth digits, while the later request raises the first; colour 30
  // responds only to the first.
  Generate(444994444, std::vector<int>{1});  // hair red and green up
  ASSERT_TRUE(WaitForAtlas());
  const std::vector<std::uint8_t> helmTinted(drawer->atlas()->GetRawTextureData().begin(), drawer->atlas()->GetRawTextureData().end());
  EXPECT_EQ(plain.size(), helmTinted.size());
  Generate(944444444, std::vector<int>{1});  // helm red +125
  ASSERT_TRUE(WaitForAtlas());
  const std::vector<std::uint8_t> red(drawer->atlas()->GetRawTextureData().begin(), drawer->atlas()->GetRawTextureData().end());
  EXPECT_EQ(plain, helmTinted) << "a hair tint leaves the helm colour 30 alone";
  EXPECT_NE(plain, red);
}

TEST_F(JmpDrawerTest, MirrorFlipsOrFallsBackToTheStoredCounterpart) {
  auto atlas = engine::Texture2D::Create(16, 16, engine::TextureFormat::RGB565);
  auto rects = std::make_shared<AtlasRectTable>();
  // Key 100 is animation 1, whose mirror is 7. Since 7 is not in the table, the drawer shows 1
  // with a negative x scale.
  rects->Add(100, AtlasRect(*Frame(8, 8, 0, 0, 2, 2, 1), {0, 0, 0.5f, 0.5f}));
  drawer->DrawSpecial(atlas, 16, 16, rects);
  EXPECT_EQ(drawer->Draw(1, 0, true), 0);
  EXPECT_LT(object->transform()->localScale().x, 0) << "animation 1 in the atlas: shown flipped";

  auto only7 = std::make_shared<AtlasRectTable>();
  only7->Add(700, AtlasRect(*Frame(8, 8, 0, 0, 2, 2, 1), {0.5f, 0.5f, 0.5f, 0.5f}));
  drawer->DrawSpecial(atlas, 16, 16, only7);
  // The same request now finds 7 but not 1, and 7 already faces the right way, so the scale has to
  // turn positive again.
  drawer->Draw(1, 0, true);
  EXPECT_GT(object->transform()->localScale().x, 0) << "only 7 stored: 7 is shown as it is";
  EXPECT_EQ(widget->uvRect(), (engine::Rect{0.5f, 0.5f, 0.5f, 0.5f}));
  EXPECT_TRUE(widget->enabled());
  // Neither 2 nor its counterpart 6 is stored, so the widget is hidden and the returned frame is
  // 0.
  EXPECT_EQ(drawer->Draw(2, 0, false), 0);
  EXPECT_FALSE(widget->enabled());
}

TEST_F(JmpDrawerTest, FrameCountsAndHeightsFromTheRectangleKeys) {
  auto rects = std::make_shared<AtlasRectTable>();
  // The keys are out of order on purpose of the lookup, and each height is the frame number plus
  // 1. Animation 3 thus has three frames and the height 1 of frame 300, while a missing animation
  // gets the 3 of key 302, added first.
  for (int key : {302, 300, 301, 900}) rects->Add(key, AtlasRect(*Frame(8, 8, 0, 0, 2, key % 100 + 1, 1), {}));
  drawer->DrawSpecial(nullptr, 0, 0, rects);
  EXPECT_EQ(drawer->GetFrameCount(3), 3);
  EXPECT_EQ(drawer->GetFrameCount(4), 0);
  EXPECT_EQ(drawer->GetHeight(3), 1);
  EXPECT_EQ(drawer->GetHeight(5), 3) << "the first rectangle inserted";
  // Drops the table, after which counts and heights are 0 instead of falling back.
  drawer->DrawDefault();
  EXPECT_EQ(drawer->GetFrameCount(3), 0);
  EXPECT_EQ(drawer->GetHeight(3), 0);
}

TEST_F(JmpDrawerTest, DisableRecyclesTheAtlasAndStaysHidden) {
  Generate(444444444);
  ASSERT_TRUE(WaitForAtlas());
  auto atlas = drawer->atlas();
  EXPECT_TRUE(drawer->Disable());
  // The second call has nothing left to release and says so.
  EXPECT_FALSE(drawer->Disable());
  // Two frames pass to show that no later update turns the widget on again.
  loop.Step();
  loop.Step();
  EXPECT_FALSE(widget->enabled());
  EXPECT_FALSE(widget->texture());
  EXPECT_FALSE(drawer->active());
  const auto& idle = qz::TexturePool::poolTextures();
  EXPECT_NE(std::find(idle.begin(), idle.end(), atlas), idle.end());
  Generate(444444444);
  ASSERT_TRUE(WaitForAtlas());
  EXPECT_EQ(drawer->atlas(), atlas) << "the same size comes back from the pool";
}

TEST_F(JmpDrawerTest, ACharacterWithoutLayersDisablesAndStillNotifies) {
  testsupport::LogCapture log;
  // Body 7 is not in the pack and the other ids are 0, so nothing can be composed. The listener is
  // still told once, so a caller that waits for it is not left waiting.
  drawer->GenerateAndDraw(7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, std::nullopt);
  EXPECT_EQ(notified, 1);
  EXPECT_FALSE(drawer->active());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "JMP [Body][7] Not Found !!"));
}

TEST_F(JmpDrawerTest, ARecordThatCannotBeReadIsLogged) {
  // Replaces the pack after SetUp has run Init, so the error shows that the record is read when it
  // is requested.
  testsupport::WriteFile(dir / "JMA_00001.jmxa", "\x01");
  testsupport::LogCapture log;
  Generate(444444444);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Generate Atlas Error !! "));
  // The key is kept even though the build failed, and it includes the ids that are 0.
  EXPECT_EQ(drawer->atlasKey(), JmpDrawer::AtlasKey({1001, 5, 0, 0, 0, 0, 0, 0, 0},
                                                    {444444444, 444444444, 444444444, 444444444, 444444444}, std::vector<int>{8}));
}

}  // namespace
