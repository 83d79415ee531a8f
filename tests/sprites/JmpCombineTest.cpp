#include <gtest/gtest.h>

#include "SpriteFixtures.h"

namespace {

using namespace spritetest;

TEST(JmpCombine, LaterLayersCopyOnlyIndices16To239) {
  std::vector<std::uint8_t> hair = {5, 250, 16, 239, 0, 100};
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(6, 1, 0, 0, 6, 1, 0, {1, 2, 3, 4, 5, 6})}}});
  auto layer = Picture(ERolePart::Hair, 2, {{0, {Frame(6, 1, 0, 0, 6, 1, 0, hair)}}});
  auto combined = Jmp::Combine({body, layer});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->GetBmp(0, 0)->data, (std::vector<std::uint8_t>{1, 2, 16, 239, 5, 100}));
}

TEST(JmpCombine, TheFirstLayerWritesEveryByte) {
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(3, 1, 0, 0, 3, 1, 0, {0, 254, 7})}}});
  auto combined = Jmp::Combine({nullptr, body});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->GetBmp(0, 0)->data, (std::vector<std::uint8_t>{0, 254, 7}));
  EXPECT_EQ(combined->picId(), 0);
  EXPECT_EQ(combined->rolePart(), ERolePart::None);
}

TEST(JmpCombine, ShadowFillsOnlyWhereNothingWasDrawnWithItsFirstFrameEverywhere) {
  auto body = Picture(ERolePart::Body, 1,
                      {{0, {Frame(3, 1, 0, 0, 3, 1, 0, {0, 20, 0})}}, {8, {Frame(3, 1, 0, 0, 3, 1, 0, {30, 0, 0})}}});
  auto shadow = Picture(ERolePart::Shadow, 9,
                        {{0, {Frame(3, 1, 0, 0, 3, 1, 0, {241, 242, 243})}}, {8, {Frame(3, 1, 0, 0, 3, 1, 0, {99, 99, 99})}}});
  auto combined = Jmp::Combine({body, shadow});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->GetBmp(0, 0)->data, (std::vector<std::uint8_t>{241, 20, 243}));
  EXPECT_EQ(combined->GetBmp(8, 0)->data, (std::vector<std::uint8_t>{30, 242, 243}));
  EXPECT_FALSE(combined->bmps[1]) << "a shadow adds no animations";
}

TEST(JmpCombine, SkinAndEyeColoursComeOnlyFromTheBody) {
  ColorTable bodyColours = Table(1), hairColours = Table(2);
  std::vector<std::uint8_t> used = {48, 61, 62, 208, 223, 224, 100};
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(7, 1, 0, 0, 7, 1, 0, used)}}}, bodyColours);
  auto hair = Picture(ERolePart::Hair, 2, {{0, {Frame(7, 1, 0, 0, 7, 1, 0, used)}}}, hairColours);
  auto combined = Jmp::Combine({body, hair});
  ASSERT_TRUE(combined);
  for (int index : {48, 61, 208, 223}) EXPECT_EQ(combined->colorTable[static_cast<std::size_t>(index)]->b(), 1) << index;
  for (int index : {62, 224, 100}) EXPECT_EQ(combined->colorTable[static_cast<std::size_t>(index)]->b(), 2) << index;
  EXPECT_EQ(combined->colorTable[150]->data, (std::array<std::uint8_t, 3>{8, 8, 8})) << "unused entries keep the default";

  auto hairOnly = Jmp::Combine({hair});
  EXPECT_EQ(hairOnly->colorTable[48]->data, (std::array<std::uint8_t, 3>{8, 8, 8}))
      << "even as the first layer, hair brings no skin colour";
  EXPECT_EQ(hairOnly->colorTable[62]->b(), 2);
}

TEST(JmpCombine, CapeLiesUnderTheBodyOnlyWhereTheTableSaysSo) {
  struct Case {
    int capeId;
    int animation;
    int frame;
    bool underBody;
  };
  const Case cases[] = {{2324, 27, 2, true}, {3000, 27, 2, false}, {3000, 27, 1, true}, {2324, 43, 1, true},
                        {3000, 43, 1, true}, {2324, 39, 1, true},  {3000, 39, 1, false}, {3000, 4, 0, true},
                        {2324, 8, 0, false}};
  for (const Case& c : cases) {
    qz::BmpArray bodyFrames, capeFrames;
    for (int f = 0; f <= c.frame; ++f) {
      bodyFrames.push_back(Frame(2, 1, 0, 0, 2, 1, 0, {20, 0}));
      capeFrames.push_back(Frame(2, 1, 0, 0, 2, 1, 0, {100, 100}));
    }
    auto body = Picture(ERolePart::Body, 1, {{c.animation, bodyFrames}});
    auto cape = Picture(ERolePart::Cape, static_cast<std::uint16_t>(c.capeId), {{c.animation, capeFrames}});
    EXPECT_EQ(Jmp::IsCapeOnBottom(c.capeId, c.animation, c.frame), c.underBody);
    auto combined = Jmp::Combine({body, cape});
    ASSERT_TRUE(combined);
    const auto& data = combined->GetBmp(c.animation, c.frame)->data;
    // Under the body the body's 20 lands on the cape (16-239 are copied) and
    // its 0 is not copied; on top the cape covers the body.
    EXPECT_EQ(data, c.underBody ? (std::vector<std::uint8_t>{20, 100}) : (std::vector<std::uint8_t>{100, 100}))
        << "cape " << c.capeId << " animation " << c.animation << " frame " << c.frame;
  }
}

TEST(JmpCombine, FramesAreRecentredOnTheLargestFrame) {
  // Body: 10 x 10 frame with a 2 x 2 rectangle at (1, 1); weapon: 20 x 6
  // frame with a 4 x 2 rectangle at (16, 0).
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(10, 10, 1, 1, 2, 2, 20)}}});
  auto weapon = Picture(ERolePart::Weapon, 2, {{0, {Frame(20, 6, 16, 0, 4, 2, 30)}}});
  auto combined = Jmp::Combine({body, weapon});
  ASSERT_TRUE(combined);
  EXPECT_EQ(combined->width(), 20);
  EXPECT_EQ(combined->height(), 10);
  const auto frame = combined->GetBmp(0, 0);
  // The body's rectangle grew to (1, 1, 4, 4) to reach the frame centre
  // (5, 5); it moves by ((20-10)/2, 0) to (6, 1), the weapon by (0, (10-6)/2) to (16, 2).
  EXPECT_EQ(std::tie(frame->width, frame->height, frame->dataOffsetX, frame->dataOffsetY, frame->dataWidth, frame->dataHeight),
            std::make_tuple(20, 10, 6, 1, 14, 4));
  EXPECT_EQ(PixelAt(*frame, 0, 0), 20);
  EXPECT_EQ(PixelAt(*frame, 1, 1), 20);
  EXPECT_EQ(PixelAt(*frame, 10, 1), 30);
  EXPECT_EQ(PixelAt(*frame, 13, 2), 30);
  EXPECT_EQ(PixelAt(*frame, 5, 2), 0);
}

TEST(JmpCombine, NormalisesFramesToTheCompositeSize) {
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(10, 10, 0, 0, 2, 2, 20)}}, {1, {Frame(4, 4, 0, 0, 2, 2, 20)}}});
  auto combined = Jmp::Combine({body});
  const auto small = combined->GetBmp(1, 0);
  EXPECT_EQ(std::tie(small->width, small->height), std::make_tuple(10, 10));
  EXPECT_EQ(std::tie(small->dataOffsetX, small->dataOffsetY), std::make_tuple(3, 3)) << "shifted by half the difference";
  const auto large = combined->GetBmp(0, 0);
  EXPECT_EQ(std::tie(large->dataOffsetX, large->dataWidth, large->dataHeight), std::make_tuple(0, 5, 5))
      << "a frame built from nothing always reaches the frame centre";
}

TEST(JmpCombine, NothingToComposeGivesNone) {
  EXPECT_FALSE(Jmp::Combine({}));
  EXPECT_FALSE(Jmp::Combine({nullptr, nullptr}));
  auto shadow = Picture(ERolePart::Shadow, 9, {{0, {Frame(3, 1, 0, 0, 3, 1, 241)}}});
  EXPECT_FALSE(Jmp::Combine({shadow}));
}

TEST(JmpCombine, TheCompositeOwnsItsFramesAndColours) {
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(2, 1, 0, 0, 2, 1, 20)}}});
  auto combined = Jmp::Combine({body});
  combined->GetBmp(0, 0)->data[0] = 99;
  combined->colorTable[20]->set_r(1);
  EXPECT_EQ(body->GetBmp(0, 0)->data[0], 20);
  EXPECT_EQ(body->colorTable[20]->r(), 20);
}

}  // namespace
