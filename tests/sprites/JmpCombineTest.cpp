/*
 * Checks how Jmp::Combine merges layers of colour indices into one picture with its own frames and
 * colour table. The first tests use one or two tiny layers, each pinning down a single rule on
 * pixels, colours, capes, shadows or sizes. The rest composes the same layers a second time,
 * slowly, in ReferenceCombine and ReferenceLayer, and compares both results over 300 rounds from
 * RandomLayers. A change to the rules therefore has to be made in the reference as well as in
 * Jmp::Combine.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <optional>

#include "SpriteFixtures.h"

namespace {

using namespace spritetest;

TEST(JmpCombine, LaterLayersCopyOnlyIndices16To239) {
  std::vector<std::uint8_t> hair = {5, 250, 16, 239, 0, 100};
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(6, 1, 0, 0, 6, 1, 0, {1, 2, 3, 4, 5, 6})}}});
  auto layer = Picture(ERolePart::Hair, 2, {{0, {Frame(6, 1, 0, 0, 6, 1, 0, hair)}}});
  auto combined = Jmp::Combine({body, layer});
  ASSERT_TRUE(combined);
  // The hair's 5, 250 and 0 lie outside the range, so the body's 1, 2 and 5 stay; 16, 239 and 100
  // replace 3, 4 and 6.
  EXPECT_EQ(combined->GetBmp(0, 0)->data, (std::vector<std::uint8_t>{1, 2, 16, 239, 5, 100}));
}

TEST(JmpCombine, TheFirstLayerWritesEveryByte) {
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(3, 1, 0, 0, 3, 1, 0, {0, 254, 7})}}});
  // The null entry is skipped and does not use up the place of the first layer, so the body's 0
  // and 254 still get through.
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
  // Animation 8 also takes the shadow's animation 0, frame 0, so 242 and 243 appear and 99 does
  // not. These values are above 239: the range for later layers does not bind a shadow.
  EXPECT_EQ(combined->GetBmp(8, 0)->data, (std::vector<std::uint8_t>{30, 242, 243}));
  EXPECT_FALSE(combined->bmps[1]) << "a shadow adds no animations";
}

TEST(JmpCombine, SkinAndEyeColoursComeOnlyFromTheBody) {
  // The argument of Table comes back as the blue of its colours, so b() tells which layer an entry
  // came from.
  ColorTable bodyColours = Table(1), hairColours = Table(2);
  // 48, 61, 208 and 223 are the ends of the two blocks reserved for the body; 62, 224 and 100 lie
  // outside them. The hair paints all seven indices over the body's, so without the reservation
  // its blue of 2 would win everywhere.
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
  // The answer depends on cape, animation and frame together: capes 2324 and 3000 differ at
  // animation 27 frame 2 and at animation 39 frame 1, yet agree at animation 43 frame 1.
  const Case cases[] = {{2324, 27, 2, true}, {3000, 27, 2, false}, {3000, 27, 1, true}, {2324, 43, 1, true},
                        {3000, 43, 1, true}, {2324, 39, 1, true},  {3000, 39, 1, false}, {3000, 4, 0, true},
                        {2324, 8, 0, false}};
  for (const Case& c : cases) {
    qz::BmpArray bodyFrames, capeFrames;
    // The frames before the tested one are there only to give it its index.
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
  // Width and height are each the largest of any layer, here 20 from the weapon and 10 from the
  // body.
  EXPECT_EQ(combined->width(), 20);
  EXPECT_EQ(combined->height(), 10);
  // The united rectangle runs from x = 6 to 16 + 4 = 20 and from y = 1 to 1 + 4 = 5, which makes
  // it 14 x 4.
  const auto frame = combined->GetBmp(0, 0);
  // The body's rectangle grew to (1, 1, 4, 4) to reach the frame centre
  // (5, 5); it moves by ((20-10)/2, 0) to (6, 1), the weapon by (0, (10-6)/2) to (16, 2).
  EXPECT_EQ(std::tie(frame->width, frame->height, frame->dataOffsetX, frame->dataOffsetY, frame->dataWidth, frame->dataHeight),
            std::make_tuple(20, 10, 6, 1, 14, 4));
  // Positions count from the corner of the united rectangle: the weapon starts at (16 - 6, 2 - 1)
  // = (10, 1), and the gap between the two layers stays 0.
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
  // The 4 x 4 frame takes the size of the largest one, and its rectangle moves by (10 - 4) / 2 = 3
  // each way.
  EXPECT_EQ(std::tie(small->width, small->height), std::make_tuple(10, 10));
  EXPECT_EQ(std::tie(small->dataOffsetX, small->dataOffsetY), std::make_tuple(3, 3)) << "shifted by half the difference";
  const auto large = combined->GetBmp(0, 0);
  EXPECT_EQ(std::tie(large->dataOffsetX, large->dataWidth, large->dataHeight), std::make_tuple(0, 5, 5))
      << "a frame built from nothing always reaches the frame centre";
}

TEST(JmpCombine, NothingToComposeGivesNone) {
  EXPECT_FALSE(Jmp::Combine({}));
  EXPECT_FALSE(Jmp::Combine({nullptr, nullptr}));
  // A shadow adds no animations, so alone it has no frame to fill and counts as nothing.
  auto shadow = Picture(ERolePart::Shadow, 9, {{0, {Frame(3, 1, 0, 0, 3, 1, 241)}}});
  EXPECT_FALSE(Jmp::Combine({shadow}));
}

TEST(JmpCombine, TheCompositeOwnsItsFramesAndColours) {
  auto body = Picture(ERolePart::Body, 1, {{0, {Frame(2, 1, 0, 0, 2, 1, 20)}}});
  auto combined = Jmp::Combine({body});
  // Both the pixels and the colour entries are reached through pointers, so sharing either with
  // the body would let these writes change the source picture.
  combined->GetBmp(0, 0)->data[0] = 99;
  combined->colorTable[20]->set_r(1);
  EXPECT_EQ(body->GetBmp(0, 0)->data[0], 20);
  EXPECT_EQ(body->colorTable[20]->r(), 20);
}

}  // namespace

namespace {

// Composition as its steps read: one layer at a time over every frame, a
// new buffer for each merge and a mark for every written byte. The faster
// composition must give the same frames and colours.
struct ReferenceComposite {
  int width = 0, height = 0;
  // The outer optional tells a missing animation from one that is present, the inner one a frame
  // that no layer has drawn. The comparison checks both kinds of absence.
  std::vector<std::optional<std::vector<std::optional<Bmp>>>> bmps;
  std::optional<std::array<std::array<std::uint8_t, 3>, 256>> colours;
};

// Gives null for an animation or frame out of range and for an empty slot. The pointer is borrowed
// from the layer and lives no longer than the layer's frame.
const Bmp* LayerFrameOf(const Jmp& layer, std::size_t a, std::size_t f) {
  if (a >= layer.bmps.size() || !layer.bmps[a] || f >= layer.bmps[a]->size()) return nullptr;
  return (*layer.bmps[a])[f].get();
}

// Merges one layer into c: size first, then animations, then the pixels of each frame, and last
// the colours of the indices written. With first set, a layer writes every byte, and a cape draws
// only the frames where it lies under the body.
void ReferenceLayer(ReferenceComposite& c, const Jmp& layer, bool first) {
  c.width = std::max(c.width, layer.width());
  c.height = std::max(c.height, layer.height());
  const bool shadow = layer.rolePart() == ERolePart::Shadow;
  if (!shadow) {
    // The first layer that is not a shadow fixes the number of animations; what a later layer has
    // beyond that is dropped.
    if (c.bmps.empty()) c.bmps.resize(layer.bmps.size());
    // The first layer to bring an animation also fixes its frame count: if it has 2 frames and a
    // later layer has 4, the last two are ignored.
    for (std::size_t a = 0; a < std::min(c.bmps.size(), layer.bmps.size()); ++a)
      if (layer.bmps[a] && !c.bmps[a]) c.bmps[a].emplace(layer.bmps[a]->size());
  }
  if (!c.colours) {
    c.colours.emplace();
    c.colours->fill({8, 8, 8});
  }
  // Marks the indices this layer writes, and stays marked even if a later layer paints over them,
  // so their colours are taken all the same.
  std::array<bool, 256> used{};
  for (std::size_t a = 0; a < c.bmps.size(); ++a) {
    if (!c.bmps[a]) continue;
    for (std::size_t f = 0; f < c.bmps[a]->size(); ++f) {
      const Bmp* s = shadow ? LayerFrameOf(layer, 0, 0) : LayerFrameOf(layer, a, f);
      // Leaving before the slot is filled keeps an undrawn frame absent instead of making it an
      // empty one.
      if (!s || s->dataWidth == 0 || s->dataHeight == 0) continue;
      // A cape draws a frame under the body only when first is set and on top only when it is not,
      // so the two passes of ReferenceCombine never draw the same cape frame twice.
      if (layer.rolePart() == ERolePart::Cape && Jmp::IsCapeOnBottom(layer.picId(), static_cast<int>(a), static_cast<int>(f)) != first)
        continue;
      std::optional<Bmp>& slot = (*c.bmps[a])[f];
      // A new frame starts with size 0 and an empty rectangle, which the recentring below puts in
      // the middle: with W = 10, oldX becomes 0 + (10 - 0) / 2 = 5. The union thus always reaches
      // the frame centre.
      if (!slot) slot.emplace();
      Bmp& t = *slot;
      const int W = std::max(t.width, s->width), H = std::max(t.height, s->height);
      // The halves round down at each growth, so the steps matter: going from 4 to 7 to 10 shifts
      // by 1 + 1 = 2, while going from 4 to 10 at once shifts by 3.
      const int oldX = t.dataOffsetX + (t.width < W ? (W - t.width) / 2 : 0), oldY = t.dataOffsetY + (t.height < H ? (H - t.height) / 2 : 0);
      const int newX = s->dataOffsetX + (s->width < W ? (W - s->width) / 2 : 0), newY = s->dataOffsetY + (s->height < H ? (H - s->height) / 2 : 0);
      const int x = std::min(oldX, newX), y = std::min(oldY, newY);
      const int w = std::max(oldX + t.dataWidth, newX + s->dataWidth) - x, h = std::max(oldY + t.dataHeight, newY + s->dataHeight) - y;
      // Starts as zeros, so whatever neither rectangle covers reads as undrawn, and a shadow may
      // fill it later.
      std::vector<std::uint8_t> grown(static_cast<std::size_t>(w * h));
      for (int i = 0; i < t.dataHeight; ++i)
        for (int j = 0; j < t.dataWidth; ++j)
          grown[static_cast<std::size_t>((oldY - y + i) * w + oldX - x + j)] = t.data[static_cast<std::size_t>(i * t.dataWidth + j)];
      for (int i = 0; i < s->dataHeight; ++i)
        for (int j = 0; j < s->dataWidth; ++j) {
          const std::uint8_t v = s->data[static_cast<std::size_t>(i * s->dataWidth + j)];
          std::uint8_t& out = grown[static_cast<std::size_t>((newY - y + i) * w + newX - x + j)];
          // A shadow may write any value, even 0, but only where the byte is still 0; other layers
          // are held to 16 to 239 whatever lies beneath.
          const bool write = first || (shadow ? out == 0 : v >= 16 && v <= 239);
          if (write) out = v, used[v] = true;
        }
      t = Bmp{W, H, x, y, w, h, std::move(grown)};
    }
  }
  // The composite has one table for all layers, so the last layer to write an index sets its
  // colour for earlier layers' pixels too. The two blocks are exempt and change only through a
  // body.
  for (int i = 0; i < 256; ++i)
    if (used[static_cast<std::size_t>(i)] && (layer.rolePart() == ERolePart::Body || !((i >= 48 && i <= 61) || (i >= 208 && i <= 223))))
      (*c.colours)[static_cast<std::size_t>(i)] = layer.colorTable[static_cast<std::size_t>(i)]->data;
}

// Draws the first cape where it lies under the body, then goes through all layers in order, and
// finally brings each frame to the common size. The result is none only if no animation came
// about; an animation whose frames all stayed undrawn still counts.
std::optional<ReferenceComposite> ReferenceCombine(const std::vector<std::shared_ptr<Jmp>>& layers) {
  ReferenceComposite c;
  bool first = true;
  for (const auto& layer : layers)
    if (layer && layer->rolePart() == ERolePart::Cape) {
      // This pass brings in the cape's size, animations and frame counts ahead of any other layer.
      // The body that follows is no longer first and is held to 16 to 239, even in frames where
      // the cape drew nothing.
      ReferenceLayer(c, *layer, true);
      first = false;
      break;
    }
  // The first layer that is not null uses up the flag, even a shadow that finds no frames to write
  // to.
  for (const auto& layer : layers)
    if (layer) ReferenceLayer(c, *layer, first), first = false;
  if (std::none_of(c.bmps.begin(), c.bmps.end(), [](const auto& a) { return a.has_value(); })) return std::nullopt;
  for (auto& animation : c.bmps)
    if (animation)
      for (auto& frame : *animation)
        if (frame) {
          // The shift must come before the new width is stored, since it is worked out from the
          // old one.
          if (frame->width != c.width) frame->dataOffsetX += (c.width - frame->width) / 2, frame->width = c.width;
          if (frame->height != c.height) frame->dataOffsetY += (c.height - frame->height) / 2, frame->height = c.height;
        }
  return c;
}

// Layers of random parts, frames and pixels; their colour tables differ
// from each other except where two layers share one.
std::vector<std::shared_ptr<Jmp>> RandomLayers(unsigned& seed) {
  // Steps a linear congruential generator and gives 0 to range - 1 from its upper bits. The
  // arithmetic is unsigned so that overflow wraps, and range must be above 0.
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
  };
  const ERolePart parts[] = {ERolePart::Body, ERolePart::Hair, ERolePart::Clothes, ERolePart::Weapon, ERolePart::Cape, ERolePart::Shadow};
  // Includes the animations of the cape test above, so that random capes come to lie both under
  // and over the body.
  const int animationIds[] = {0, 4, 8, 11, 27, 39, 43};
  // Gathers around the limits of the rules: values on both sides of 16 and 239, several from the
  // body's colour blocks, and 0 twice so that shadows find gaps.
  const std::uint8_t inks[] = {0, 0, 5, 16, 20, 50, 61, 100, 210, 239, 240, 250, 254};
  std::vector<std::shared_ptr<Jmp>> layers;
  const int count = 1 + next(6);
  for (int l = 0; l < count; ++l) {
    if (next(8) == 0) {
      layers.push_back(nullptr);
      continue;
    }
    const ERolePart part = parts[next(6)];
    std::map<int, qz::BmpArray> animations;
    for (int k = next(4); k >= 0; --k) {
      qz::BmpArray frames;
      for (int f = next(4); f >= 0; --f) {
        const int width = 1 + next(24), height = 1 + next(24);
        // About one frame in four has an empty rectangle, which composition has to pass over.
        const int dataWidth = next(4) == 0 ? 0 : 1 + next(width), dataHeight = dataWidth == 0 ? 0 : 1 + next(height);
        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(dataWidth * dataHeight));
        for (auto& pixel : pixels) pixel = next(3) == 0 ? static_cast<std::uint8_t>(next(256)) : inks[next(13)];
        // The + 1 lets the rectangle touch the far edge and keeps the range at 1, not 0, when it
        // fills the whole frame.
        frames.push_back(Frame(width, height, next(width - dataWidth + 1), next(height - dataHeight + 1), dataWidth, dataHeight, 0,
                               pixels.empty() ? std::vector<std::uint8_t>{} : pixels));
      }
      // A repeated id replaces the earlier frames, so a layer may end up with fewer animations
      // than the loop has rounds.
      animations[animationIds[next(7)]] = frames;
    }
    ColorTable table = Table(static_cast<std::uint8_t>(next(3) == 0 ? 100 : 1 + l));
    // Makes a real colour equal to the default of an unused entry, so code that took 8, 8, 8 to
    // mean "not set yet" could be caught.
    if (next(4) == 0) *table[20] = qz::VKColor(8, 8, 8);
    layers.push_back(Picture(part, static_cast<std::uint16_t>(next(2) ? 2324 : 3000), animations, table));
  }
  return layers;
}

TEST(JmpCombine, ComposesAsItsStepsRead) {
  // Kept outside the loop and advanced by each call, so every round gets new layers.
  unsigned seed = 2024;
  for (int round = 0; round < 300; ++round) {
    const auto layers = RandomLayers(seed);
    const auto combined = Jmp::Combine(layers);
    const auto expected = ReferenceCombine(layers);
    ASSERT_EQ(combined != nullptr, expected.has_value()) << "round " << round;
    if (!combined) continue;
    EXPECT_EQ(std::make_pair(combined->width(), combined->height()), std::make_pair(expected->width, expected->height)) << round;
    // The size checks stop the test on a mismatch, because the loops below index both sides with
    // the same numbers.
    ASSERT_EQ(combined->bmps.size(), expected->bmps.size()) << round;
    for (std::size_t a = 0; a < combined->bmps.size(); ++a) {
      ASSERT_EQ(combined->bmps[a] != nullptr, expected->bmps[a].has_value()) << "round " << round << " animation " << a;
      if (!combined->bmps[a]) continue;
      ASSERT_EQ(combined->bmps[a]->size(), expected->bmps[a]->size()) << round;
      for (std::size_t f = 0; f < combined->bmps[a]->size(); ++f) {
        const auto& got = (*combined->bmps[a])[f];
        const auto& want = (*expected->bmps[a])[f];
        ASSERT_EQ(got != nullptr, want.has_value()) << "round " << round << " frame " << a << "/" << f;
        if (!got) continue;
        EXPECT_EQ(std::tie(got->width, got->height, got->dataOffsetX, got->dataOffsetY, got->dataWidth, got->dataHeight),
                  std::tie(want->width, want->height, want->dataOffsetX, want->dataOffsetY, want->dataWidth, want->dataHeight))
            << "round " << round << " frame " << a << "/" << f;
        EXPECT_EQ(got->data, want->data) << "round " << round << " frame " << a << "/" << f;
      }
    }
    for (std::size_t i = 0; i < 256; ++i) EXPECT_EQ(combined->colorTable[i]->data, (*expected->colours)[i]) << "round " << round << " colour " << i;
  }
}

}  // namespace
