/*
 * Tests the packing of sprite frames into one texture atlas, from the placement of rectangles to
 * the bytes of the pixels. Pack hands the frames to ImagePacker, which places them, chooses
 * power-of-two sides, and returns a rectangle for each frame together with the raw pixels. The
 * lower-level AnchorRectanglePacker is checked directly, by a worked example and by comparison
 * with a slow, simple implementation of the same steps.
 */
#include <gtest/gtest.h>

#include "SpriteFixtures.h"
#include "sprites/atlaspack/AnchorRectanglePacker.h"
#include "sprites/atlaspack/ImagePacker.h"
#include "sprites/atlaspack/MiscHelper.h"

namespace {

using namespace spritetest;
using atlaspack::FailCode;
using atlaspack::ImagePacker;

// The returned pointers only borrow the bitmaps, so frames must stay alive for as long as they are
// used.
std::vector<const Bmp*> Pointers(const std::vector<std::shared_ptr<Bmp>>& frames) {
  std::vector<const Bmp*> pointers;
  for (const auto& frame : frames) pointers.push_back(frame.get());
  return pointers;
}

// Packs with a limit of 4096 on either side. On success atlas receives the result, and on failure
// from an empty atlas it stays empty. Unless a test asks otherwise, the output is format 7, which
// stores a pixel in two bytes.
FailCode Pack(const std::vector<std::shared_ptr<Bmp>>& frames, std::optional<ImagePacker::AtlasInfo>& atlas,
              const ColorTable& table = Table(100), int format = 7) {
  ImagePacker packer;
  return packer.PackImage(Pointers(frames), table, true, false, 4096, 4096, 0, format, atlas);
}

// The rectangles come back in the order of the input, although the largest frame is placed first.
// They are fractions of the atlas with y counted from the bottom: c sits at (4, 2) from the top
// and is 2 high, so its bottom edge is 4 - 2 - 2 = 0, and its width is 2 / 8 = 0.25.
TEST(ImagePacker, PlacementsOfASmallSetArePinned) {
  // Worked by hand through the search: 16 x 16 first holds them in 8 x 4;
  // 6 x 2 fails, so 8 x 4 is tried again and kept.
  const auto c = Frame(2, 2, 0, 0, 2, 2, 3), a = Frame(4, 4, 0, 0, 4, 4, 1), b = Frame(4, 2, 0, 0, 4, 2, 2);
  std::optional<ImagePacker::AtlasInfo> atlas;
  ASSERT_EQ(Pack({c, a, b}, atlas), FailCode::Success);
  ASSERT_TRUE(atlas);
  EXPECT_EQ(atlas->width, 8);
  EXPECT_EQ(atlas->height, 4);
  ASSERT_EQ(atlas->rects.size(), 3u);
  EXPECT_EQ(atlas->rects[0], (engine::Rect{0.5f, 0.0f, 0.25f, 0.5f})) << "c at (4, 2)";
  EXPECT_EQ(atlas->rects[1], (engine::Rect{0.0f, 0.0f, 0.5f, 1.0f})) << "a at (0, 0)";
  EXPECT_EQ(atlas->rects[2], (engine::Rect{0.5f, 0.5f, 0.5f, 0.5f})) << "b at (4, 0)";

  // Rows from the bottom: b fills the top two rows of the right half, c the
  // left half of the bottom two.
  auto pixel = [&](int x, int rowFromBottom) {
    const std::size_t at = 2 * static_cast<std::size_t>(rowFromBottom * 8 + x);
    return atlas->rawData[at] | (atlas->rawData[at + 1] << 8);
  };
  // Keeps the top 5 bits of red, 6 of green and 5 of blue. For (1, 254, 100) that is 0 for red,
  // 0x07E0 for green and 12 for blue, together 0x07EC.
  auto rgb565 = [](int r, int g, int b) { return ((r & 0xF8) << 8) | ((g & 0xFC) << 3) | (b >> 3); };
  EXPECT_EQ(pixel(0, 0), rgb565(1, 254, 100));
  EXPECT_EQ(pixel(5, 3), rgb565(2, 253, 100));
  EXPECT_EQ(pixel(4, 0), rgb565(3, 252, 100));
  EXPECT_EQ(pixel(7, 0), 0) << "outside every frame";
}

// The area starts at 1 x 1 and doubles as needed up to 16 x 16. The 4 x 4 rectangle brings it to 4
// x 4, and the next one widens it to 8 x 4, where the third still fits at (4, 2).
TEST(ImagePacker, AnchorPackerGrowsOneSideAtATimeAndKeepsAnchorsByRank) {
  atlaspack::AnchorRectanglePacker packer(16, 16);
  atlaspack::Point at;
  ASSERT_TRUE(packer.TryPack(4, 4, at));
  EXPECT_EQ(at, (atlaspack::Point{0, 0}));
  ASSERT_TRUE(packer.TryPack(4, 2, at));
  EXPECT_EQ(at, (atlaspack::Point{4, 0}));
  EXPECT_EQ(packer.actualPackingAreaWidth(), 8);
  EXPECT_EQ(packer.actualPackingAreaHeight(), 4);
  ASSERT_TRUE(packer.TryPack(2, 2, at));
  EXPECT_EQ(at, (atlaspack::Point{4, 2}));
  // Anchors are sorted by x + y, giving 4, 8, 8, 8 here. Among equal sums the order comes from the
  // insertion search, and it matters because the first anchor that fits is taken.
  EXPECT_EQ(packer.anchors(), (std::vector<atlaspack::Point>{{0, 4}, {4, 4}, {6, 2}, {8, 0}}));
  // A rectangle wider than the limit is refused with false by TryPack; Pack reports the same
  // situation with an exception.
  EXPECT_FALSE(packer.TryPack(17, 1, at));
  EXPECT_THROW(packer.Pack(1, 17), atlaspack::OutOfSpaceException);
}

// The frames cover 10 x 60 x 90 = 54000 pixels, and the atlas may use at most four times that,
// 216000.
TEST(ImagePacker, TenTallFramesGivePowerOfTwoSidesWithoutOverlap) {
  std::vector<std::shared_ptr<Bmp>> frames;
  for (int i = 0; i < 10; ++i) frames.push_back(Frame(60, 90, 0, 0, 60, 90, static_cast<std::uint8_t>(i + 1)));
  std::optional<ImagePacker::AtlasInfo> atlas;
  ASSERT_EQ(Pack(frames, atlas), FailCode::Success);
  auto isPowerOfTwo = [](int v) { return v > 0 && (v & (v - 1)) == 0; };
  EXPECT_TRUE(isPowerOfTwo(atlas->width)) << atlas->width;
  EXPECT_TRUE(isPowerOfTwo(atlas->height)) << atlas->height;
  EXPECT_LE(static_cast<long>(atlas->width) * atlas->height, 2L * 10 * 60 * 90 * 2) << "no wasteful search result";
  // The sides are powers of two, so the fractions are exact in floating point and can be compared
  // without a tolerance. Frames that merely touch do not count as overlapping.
  for (std::size_t i = 0; i < frames.size(); ++i) {
    const engine::Rect& r = atlas->rects[i];
    EXPECT_GE(r.x, 0);
    EXPECT_GE(r.y, 0);
    EXPECT_LE(r.x + r.width, 1.0f);
    EXPECT_LE(r.y + r.height, 1.0f);
    for (std::size_t j = 0; j < i; ++j) {
      const engine::Rect& q = atlas->rects[j];
      const bool overlap = r.x < q.x + q.width && q.x < r.x + r.width && r.y < q.y + q.height && q.y < r.y + r.height;
      EXPECT_FALSE(overlap) << i << " and " << j;
    }
  }
}

// Sides are rounded up to powers of two, so 100 x 50 becomes 128 x 64. One frame beyond the limit
// fails the whole set even if the others would fit, and an empty set fails as well.
TEST(ImagePacker, SizesAndFailures) {
  struct Case {
    const char* what;
    std::vector<std::shared_ptr<Bmp>> frames;
    FailCode code;
    int width, height;
  };
  const Case cases[] = {
      {"one 100 x 50 frame", {Frame(100, 50, 0, 0, 100, 50, 1)}, FailCode::Success, 128, 64},
      {"a frame wider than 4096", {Frame(4097, 1, 0, 0, 4097, 1, 1)}, FailCode::FailedToPackImage, 0, 0},
      {"a frame taller than 4096", {Frame(1, 5000, 0, 0, 1, 5000, 1), Frame(2, 2, 0, 0, 2, 2, 1)}, FailCode::FailedToPackImage, 0, 0},
      {"no frames", {}, FailCode::FailedToPackImage, 0, 0},
  };
  for (const Case& c : cases) {
    std::optional<ImagePacker::AtlasInfo> atlas;
    EXPECT_EQ(Pack(c.frames, atlas), c.code) << c.what;
    EXPECT_EQ(atlas.has_value(), c.code == FailCode::Success) << c.what;
    if (atlas) {
      EXPECT_EQ(std::make_pair(atlas->width, atlas->height), std::make_pair(c.width, c.height)) << c.what;
    }
  }
  EXPECT_EQ(atlaspack::FailCodeName(FailCode::FailedToPackImage), "FailedToPackImage");
}

// Colour index 0 is transparent, but its frame still takes up room: two 4 x 4 frames fill 32
// pixels. Sixteen of them are zero in both bytes, exactly the area of the clear frame.
TEST(ImagePacker, ATransparentFrameStillReservesItsRectangle) {
  const auto clear = Frame(4, 4, 0, 0, 4, 4, 0), solid = Frame(4, 4, 0, 0, 4, 4, 9);
  std::optional<ImagePacker::AtlasInfo> atlas;
  ASSERT_EQ(Pack({clear, solid}, atlas), FailCode::Success);
  EXPECT_EQ(atlas->width * atlas->height, 32);
  std::size_t black = 0;
  for (std::size_t i = 0; i < atlas->rawData.size(); i += 2) black += atlas->rawData[i] == 0 && atlas->rawData[i + 1] == 0;
  EXPECT_EQ(black, 16u);
}

// Compares packing into a used atlas with packing into an empty one. Pixels of the large frame
// could survive where nothing opaque is drawn, in the transparent frame or the unused room, so
// those bytes must be cleared too.
TEST(ImagePacker, AnEarlierAtlasInTheOutputIsReplacedWhole) {
  // The second packing fills memory the first left full of pixels.
  const auto large = Frame(64, 64, 0, 0, 64, 64, 7), small = Frame(5, 3, 0, 0, 5, 3, 9), other = Frame(2, 7, 0, 0, 2, 7, 0);
  for (int format : {7, 32, 4}) {
    std::optional<ImagePacker::AtlasInfo> reused, fresh;
    ASSERT_EQ(Pack({large}, reused, Table(100), format), FailCode::Success);
    ASSERT_EQ(Pack({small, other}, reused, Table(100), format), FailCode::Success);
    ASSERT_EQ(Pack({small, other}, fresh, Table(100), format), FailCode::Success);
    EXPECT_EQ(std::tie(reused->width, reused->height), std::tie(fresh->width, fresh->height)) << format;
    EXPECT_EQ(reused->rawData, fresh->rawData) << format;
    EXPECT_EQ(reused->rects, fresh->rects) << format;
  }
}

// Index 5 is the colour (8, 8, 8), in format 7 the value 0x0841, stored as 0x41, 0x08. Formats 32
// and 33 store the index itself in one byte, and format 4 stores four bytes with alpha. Index 254
// comes out as empty as index 0 in each of them.
TEST(ImagePacker, PixelFormats) {
  ColorTable table = Table(100);
  *table[5] = qz::VKColor(8, 8, 8);
  const auto frame = Frame(3, 1, 0, 0, 3, 1, 0, {5, 254, 0});
  struct Case {
    int format;
    std::vector<std::uint8_t> firstPixels;
  };
  const Case cases[] = {
      {7, {0x41, 0x08, 0, 0, 0, 0}},
      {32, {5, 0, 0}},
      {33, {5, 0, 0}},
      {4, {8, 8, 8, 255, 0, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    std::optional<ImagePacker::AtlasInfo> atlas;
    ASSERT_EQ(Pack({frame}, atlas, table, c.format), FailCode::Success);
    EXPECT_EQ(std::vector<std::uint8_t>(atlas->rawData.begin(), atlas->rawData.begin() + static_cast<std::ptrdiff_t>(c.firstPixels.size())),
              c.firstPixels)
        << "format " << c.format;
  }
}

// Powers of two stay as they are, other values go up to the next one, and 0 stays 0.
TEST(ImagePacker, NextPowerOfTwo) {
  const std::pair<int, int> cases[] = {{1, 1}, {5, 8}, {64, 64}, {65, 128}, {0, 0}, {4096, 4096}};
  for (auto [k, expected] : cases) EXPECT_EQ(atlaspack::MiscHelper::FindNextPowerOfTwo(k), expected) << k;
}

}  // namespace

namespace {

// The anchor packer as its steps read, one pixel at a time and against every
// rectangle: what the packer's faster searches must place identically.
class ReferencePacker {
 public:
  ReferencePacker(int width, int height) : maxWidth_(width), maxHeight_(height) {}
  // Takes the first anchor where the rectangle fits, enlarging the area until one is found, then
  // slides the rectangle towards an edge. Returns false once both sides are at their limit; the
  // enlarged area is kept for later calls even then.
  bool TryPack(int w, int h, atlaspack::Point& at) {
    int found = Find(w, h);
    while (found < 0) {
      // Doubles the height only when it is smaller than the width or the width can grow no more,
      // so the area goes 1 x 1, 2 x 1, 2 x 2, 4 x 2 and so on.
      if (height_ < maxHeight_ && (width_ >= maxWidth_ || height_ < width_)) height_ = std::min(height_ * 2, maxHeight_);
      else if (width_ < maxWidth_) width_ = std::min(width_ * 2, maxWidth_);
      else return false;
      found = Find(w, h);
    }
    const atlaspack::Point anchor = anchors_[static_cast<std::size_t>(found)];
    // Left and top are tried separately, each from the anchor's own position. Only the longer
    // slide is used, and a tie goes to the upward one.
    int left = anchor.x, top = anchor.y;
    while (Free({left - 1, anchor.y, w, h}, maxWidth_, maxHeight_)) --left;
    while (Free({anchor.x, top - 1, w, h}, maxWidth_, maxHeight_)) --top;
    at = anchor.y - top >= anchor.x - left ? atlaspack::Point{anchor.x, top} : atlaspack::Point{left, anchor.y};
    const atlaspack::Rectangle placed(at.x, at.y, w, h);
    // An anchor goes only when the placed rectangle covers it. After sliding up from (4, 4) to y =
    // 0, a rectangle 2 high ends above the anchor, which stays usable. A rectangle with a side of
    // 0 covers no anchor either.
    if (anchor.x < placed.right() && anchor.y < placed.bottom()) anchors_.erase(anchors_.begin() + found);
    // The order of these two insertions affects the order of anchors with equal rank, and with it
    // later placements.
    Insert({placed.right(), placed.y});
    Insert({placed.x, placed.bottom()});
    packed_.push_back(placed);
    return true;
  }

 private:
  // True if r lies inside the given area and meets no placed rectangle. Find passes the current
  // area, while the sliding above passes the maximum one.
  bool Free(const atlaspack::Rectangle& r, int areaWidth, int areaHeight) const {
    if (r.x < 0 || r.y < 0 || r.right() > areaWidth || r.bottom() > areaHeight) return false;
    for (const auto& p : packed_)
      if (p.IntersectsWith(r)) return false;
    return true;
  }
  // Returns the index of the first fitting anchor, so lower x + y wins, or -1 if none fits.
  int Find(int w, int h) const {
    for (std::size_t i = 0; i < anchors_.size(); ++i)
      if (Free({anchors_[i].x, anchors_[i].y, w, h}, width_, height_)) return static_cast<int>(i);
    return -1;
  }
  // Binary search by x + y. On an equal rank the new anchor goes in front of the one the search
  // happened to hit, so this exact halving must match the packer's for ties to come out alike.
  void Insert(atlaspack::Point p) {
    int lo = 0, hi = static_cast<int>(anchors_.size()) - 1;
    while (lo <= hi) {
      const int mid = lo + (hi - lo) / 2;
      const int rank = anchors_[static_cast<std::size_t>(mid)].x + anchors_[static_cast<std::size_t>(mid)].y;
      if (rank == p.x + p.y) {
        lo = mid;
        break;
      }
      if (rank < p.x + p.y) lo = mid + 1;
      else hi = mid - 1;
    }
    anchors_.insert(anchors_.begin() + lo, p);
  }
  int maxWidth_, maxHeight_, width_ = 1, height_ = 1;
  std::vector<atlaspack::Point> anchors_{{0, 0}};
  std::vector<atlaspack::Rectangle> packed_;
};

// Feeds the same rectangles to both packers and compares acceptance and position each time. The
// area cycles through 64, 128, 256 and 512. At 64 x 64 there are 4096 pixels, far fewer than 60
// rectangles with sides up to 39 need on average, so refusals are compared as well.
TEST(ImagePacker, AnchorPackerPlacesAsItsStepsRead) {
  unsigned seed = 12345;
  // A fixed seed repeats the same sequence on each run, so a reported round can be reproduced.
  // Unsigned overflow wraps by definition, and the upper bits are used because the low bits of
  // such a generator repeat quickly.
  auto next = [&](int range) {
    seed = seed * 1103515245u + 12345u;
    return static_cast<int>((seed >> 16) % static_cast<unsigned>(range));
  };
  for (int round = 0; round < 40; ++round) {
    const int area = 64 << (round % 4);
    atlaspack::AnchorRectanglePacker packer(area, area);
    ReferencePacker reference(area, area);
    for (int i = 0; i < 60; ++i) {
      // Sides start at 0, so empty rectangles occur. Every fifth round uses only 0 to 2, which
      // produces many anchors of equal rank.
      const int w = next(round % 5 == 0 ? 3 : 40), h = next(round % 5 == 0 ? 3 : 40);
      atlaspack::Point fast, slow;
      const bool packed = packer.TryPack(w, h, fast);
      ASSERT_EQ(packed, reference.TryPack(w, h, slow)) << "round " << round << " rectangle " << i;
      if (packed) {
        ASSERT_EQ(fast, slow) << "round " << round << " rectangle " << i << " (" << w << " x " << h << ")";
      }
    }
  }
}

}  // namespace
