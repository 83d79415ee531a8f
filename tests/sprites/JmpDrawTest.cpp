/*
 * Covers how a Jmp finds a frame by animation and frame number, pairs mirrored animations, and
 * puts a frame on a texture, into raw bytes or, through an AtlasRectTable, on a RawImage. Frame
 * data starts at the top row but the pixel buffers start at the bottom one, so the expected arrays
 * list the bottom row first.
 */
#include <gtest/gtest.h>

#include "SpriteFixtures.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "sprites/AtlasRect.h"

namespace {

using namespace spritetest;

// Each frame holds one pixel whose value tells its place: 10 and 11 for animation 0, 50 for
// animation 5.
std::shared_ptr<Jmp> ThreeAnimations() {
  return Picture(ERolePart::Body, 1,
                 {{0, {Frame(4, 4, 0, 0, 1, 1, 10), Frame(4, 4, 0, 0, 1, 1, 11)}}, {5, {Frame(4, 4, 0, 0, 1, 1, 50)}}});
}

TEST(JmpFrames, GetBmpClampsTheAnimationAndTheFrameUpwardsOnly) {
  auto jmp = ThreeAnimations();
  jmp->bmps.resize(6);  // so that the last animation is 5
  struct Case {
    int animation, frame;
    int expected;  // index of the frame's pixel, -1: none
  };
  // Numbers that are too high fall back to the last entry: frame 7 becomes 1, and 70/9 becomes
  // 5/0. Negative numbers give no frame, and neither does animation 1, which is in range but
  // empty.
  const Case cases[] = {{0, 0, 10}, {0, 1, 11}, {0, 7, 11}, {5, 0, 50}, {70, 0, 50},
                        {70, 9, 50}, {1, 0, -1}, {-1, 0, -1}, {0, -1, -1}};
  for (const Case& c : cases) {
    const auto frame = jmp->GetBmp(c.animation, c.frame);
    if (c.expected < 0)
      EXPECT_FALSE(frame) << c.animation << "/" << c.frame;
    else
      ASSERT_TRUE(frame && frame->data[0] == c.expected) << c.animation << "/" << c.frame;
  }
  EXPECT_FALSE(Jmp().GetBmp(0, 0));
}

TEST(JmpFrames, FrameHeightFallsBackToTheFirstAnimation) {
  auto jmp = Picture(ERolePart::Body, 1, {{3, {Frame(4, 9, 0, 0, 1, 7, 1)}}, {9, {Frame(4, 9, 0, 0, 1, 5, 1)}}});
  // The height is that of the frame's rectangle, 5, not the picture's 9. Animations 4 and 200 do
  // not exist, so they answer with the 7 of animation 3, the first one present.
  EXPECT_EQ(jmp->GetAnimationFrameHeight(9), 5);
  EXPECT_EQ(jmp->GetAnimationFrameHeight(4), 7);
  EXPECT_EQ(jmp->GetAnimationFrameHeight(200), 7);
  EXPECT_EQ(Jmp().GetAnimationFrameHeight(0), 0);
  EXPECT_EQ(jmp->GetAnimationFrameCount(200), 0);
}

TEST(JmpFrames, PoseDirectionsAndMirrorPairs) {
  const std::pair<int, int> poses[] = {{0, 8}, {8, 8}, {18, 8}, {50, 8}, {3, 5}, {16, 2}, {44, 2}, {46, 4}, {58, 1}, {7, 1}};
  for (auto [pose, count] : poses) EXPECT_EQ(Jmp::GetPoseDirCount(pose), count) << pose;
  // Within a group both ids add up to the same number: 8 for 5 and 3, 24 for 13 and 11, 44 for 23
  // and 21, 95 for 48 and 47, 108 for 55 and 53. The flag picks the side to return, and an id
  // already on that side comes back unchanged.
  const std::pair<int, int> mirrors[] = {{5, 3},   {6, 2},   {7, 1},   {13, 11}, {14, 10}, {15, 9},  {23, 21},
                                         {24, 20}, {25, 19}, {48, 47}, {49, 46}, {55, 53}, {56, 52}, {57, 51}};
  for (auto [mirrored, source] : mirrors) {
    EXPECT_EQ(Jmp::GetAnimationMirrorId(mirrored, false), source);
    EXPECT_EQ(Jmp::GetAnimationMirrorId(source, true), mirrored);
    EXPECT_EQ(Jmp::GetAnimationMirrorId(source, false), source);
    EXPECT_EQ(Jmp::GetAnimationMirrorId(mirrored, true), mirrored);
  }
  EXPECT_EQ(Jmp::GetAnimationMirrorId(4, false), 4);
}

TEST(JmpDraw, DrawsIndices1To253RowsFromTheBottomWithShadow) {
  // A 3 x 2 picture; the frame's 2 x 1 rectangle at (1, 0) holds 0 and 40.
  auto jmp = Picture(ERolePart::Body, 1, {{0, {Frame(3, 2, 1, 0, 2, 1, 0, {254, 40})}}});
  auto shadow = Picture(ERolePart::Shadow, 2, {{0, {Frame(3, 2, 0, 1, 3, 1, 0, {241, 0, 255})}}}, Table(77));
  auto texture = engine::Texture2D::Create(3, 2, engine::TextureFormat::RGB24);
  const ColorTable table = Table(200);
  ASSERT_TRUE(jmp->Draw(*texture, table, 0, 0, shadow.get(), 0, 0));
  const auto raw = texture->GetRawTextureData();
  // Picture row y goes to texture row height - 1 - y, so the shadow's y = 1 becomes row 0. The
  // frame's 40 sits at x = 1 + 1 = 2 of row 1, in bytes 9 + 2 * 3 = 15 to 17. The shadow's 0 and
  // 255 are not drawn either.
  const std::vector<std::uint8_t> expected = {
      241, 14, 77, 0, 0, 0, 0, 0, 0,    // bottom row: the shadow's 241 in its own colours
      0, 0, 0,     0, 0, 0, 40, 215, 200,  // top row: the frame, 254 not drawn
  };
  EXPECT_EQ(std::vector<std::uint8_t>(raw.begin(), raw.end()), expected);
  EXPECT_EQ(texture->applyCount(), 1u);

  ASSERT_TRUE(jmp->Draw(*texture, table, 0, 0));
  EXPECT_EQ(texture->GetRawTextureData()[0], 0) << "the buffer is cleared before each draw";
  EXPECT_FALSE(jmp->Draw(*texture, table, 3, 0)) << "a missing frame";
}

TEST(JmpDraw, RawDataIsGreenOutsideTheRectangleAndTableColoursInside) {
  // The only index is the right pixel of the top row, so its colour fills the last three of the
  // twelve bytes.
  auto jmp = Picture(ERolePart::Body, 1, {{0, {Frame(2, 2, 1, 0, 1, 1, 0, {0})}}});
  const auto* raw = jmp->GetRawData(Table(9), 0, 0);
  ASSERT_TRUE(raw);
  EXPECT_EQ(*raw, (std::vector<std::uint8_t>{0, 255, 0, 0, 255, 0, 0, 255, 0, 8, 255, 9}))
      << "bottom row first; index 0 inside takes its table colour";
  EXPECT_FALSE(jmp->GetRawData(Table(9), 1, 0));
}

TEST(JmpDraw, AtlasDrawPlacesTheWidgetByTheFrameRectangle) {
  auto jmp = Picture(ERolePart::Body, 1, {{8, {Frame(10, 20, 2, 3, 4, 6, 20)}}});
  auto object = engine::GameObject::Create("Role", nullptr, true);
  auto* widget = object->AddComponent<engine::ui::RawImage>();
  widget->set_texture(engine::Texture2D::Create(64, 32, engine::TextureFormat::RGB565));
  qz::AtlasRectTable rects;
  // Key 800 is animation 8 * 100 + frame 0.
  rects.Add(800, qz::AtlasRect(*jmp->GetBmp(8, 0), {0.25f, 0.5f, 0.125f, 0.25f}));

  ASSERT_TRUE(jmp->Draw(*widget, rects, 8, 0, 5, 7));
  EXPECT_TRUE(widget->enabled());
  EXPECT_EQ(widget->uvRect(), (engine::Rect{0.25f, 0.5f, 0.125f, 0.25f}));
  // The size comes from the texture and the uv rectangle, 64 * 0.125 = 8 and 32 * 0.25 = 8, not
  // from the 4 x 6 frame rectangle.
  EXPECT_EQ(object->rectTransform()->sizeDelta(), (engine::Vector2{8, 8}));
  // Across, (4 - 10) / 2 + 2 = -1 is added to 5. Down, (6 - 20) / 2 + 3 = -4 is subtracted from 7,
  // giving 11.
  EXPECT_EQ(object->rectTransform()->anchoredPosition(), (engine::Vector2{2 - 3 + 5, 7 - (3 - 7)}));

  // With no rectangle for the key the widget is hidden, so it does not go on showing the previous
  // frame.
  EXPECT_FALSE(jmp->Draw(*widget, rects, 9, 0, 0, 0));
  EXPECT_FALSE(widget->enabled());
}

}  // namespace
