/*
 * Builds picture records in memory, changes chosen bytes and checks what the Jmp constructor makes
 * of them; the strip tests at the end feed it a texture of stacked frames instead. Record supplies
 * the bytes together with a table of frame counts per animation, and a test may alter either
 * before handing both over. The hard-coded offsets assume a 14-byte header, 40 bytes for each
 * frame record and then a colour table of four bytes per entry, so a change of layout must be
 * carried into these tests. Results are read back through GetBmp, bmps and colorTable.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "SpriteFixtures.h"
#include "engine/Texture2D.h"

namespace {

using namespace spritetest;
using qz::JmpFormatError;

// Copies byte by byte because fields need not be aligned: the block size of frame 0 sits at offset
// 34. T is spelled out at the calls since it fixes how many bytes are overwritten, and at plus
// that size must stay within bytes, as nothing checks it.
template <class T>
void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// Field offsets of frame record k.
std::size_t FrameField(int k, int offset) { return 14 + 40 * static_cast<std::size_t>(k) + static_cast<std::size_t>(offset); }

TEST(JmpRecord, WrittenPictureReadsBackFrameByFrame) {
  // The pixel block must hold dataWidth times dataHeight bytes, here 5 * 6 = 30. Numbering them 1
  // to 30 makes a shifted or reordered block show up in the comparison.
  const auto a = Frame(40, 50, 3, 4, 5, 6, 0, std::vector<std::uint8_t>(30, 0));
  for (int i = 0; i < 30; ++i) a->data[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i + 1);
  auto jmp = Picture(ERolePart::Body, 12, {{8, {a, Frame(60, 20, 0, 0, 2, 2, 7)}}, {0, {Frame(10, 10, 1, 1, 3, 3, 9)}}});
  EXPECT_EQ(jmp->picId(), 12);
  EXPECT_EQ(jmp->rolePart(), ERolePart::Body);
  // The picture takes the largest width and the largest height over all its frames, which may come
  // from different ones: 60 from the second frame, 50 from the first.
  EXPECT_EQ(jmp->width(), 60);
  EXPECT_EQ(jmp->height(), 50);
  ASSERT_EQ(jmp->bmps.size(), 80u);
  EXPECT_EQ(jmp->GetAnimationFrameCount(8), 2);
  EXPECT_EQ(jmp->GetAnimationFrameCount(1), 0);
  const auto read = jmp->GetBmp(8, 0);
  ASSERT_TRUE(read);
  EXPECT_EQ(std::tie(read->width, read->height, read->dataOffsetX, read->dataOffsetY, read->dataWidth, read->dataHeight),
            std::make_tuple(40, 50, 3, 4, 5, 6));
  EXPECT_EQ(read->data, a->data);
  EXPECT_EQ(jmp->colorTable[200]->data, (std::array<std::uint8_t, 3>{200, 55, 100}));
}

TEST(JmpRecord, ColourTableIsBlueGreenRedWithZeroReadAsEight) {
  qz::JmpRecord record = Record({{0, {Frame(4, 4, 0, 0, 1, 1, 1)}}});
  // The table follows the frame records, and there is one, so it starts at 54 and entry 3 at 54 +
  // 12 = 66.
  const std::size_t table = 14 + 40;
  record.bytes[table + 4 * 3] = 0;      // blue of entry 3
  record.bytes[table + 4 * 3 + 1] = 77;  // green
  record.bytes[table + 4 * 3 + 2] = 99;  // red
  Jmp jmp(1, ERolePart::Body, record.bytes, record.jxtData, std::nullopt);
  EXPECT_EQ(jmp.colorTable[3]->data, (std::array<std::uint8_t, 3>{99, 77, 8}));
}

TEST(JmpRecord, FrameFieldsAreClamped) {
  struct Case {
    const char* what;
    int width, dataWidth, dataHeight, blockSize;
    int expectWidth, expectDataWidth, expectDataHeight;
  };
  // Columns follow the fields of Case. The stored width is recomputed as block size / stored
  // height, so 1200 / 30 = 40 replaces the 7 of the first case, and 20 / 30 = 0 empties the last
  // one.
  const Case cases[] = {
      {"the block size decides the stored width", 50, 7, 30, 1200, 50, 40, 30},
      {"a width above 65000 reads 0 and takes the stored width", 65001, 40, 30, 1200, 40, 40, 30},
      {"a stored width above 65000 is recomputed from the block", 50, 70000, 30, 1200, 50, 40, 30},
      {"a stored height above 65000 reads 0: nothing to recompute", 50, 40, 70000, 1200, 50, 40, 0},
      {"a block smaller than a row leaves an empty frame", 50, 40, 30, 20, 50, 0, 30},
  };
  for (const Case& c : cases) {
    qz::JmpRecord record = Record({{0, {Frame(50, 40, 0, 0, 40, 30, 5)}}});
    Put<std::uint16_t>(record.bytes, FrameField(0, 12), static_cast<std::uint16_t>(c.width));
    Put<std::int32_t>(record.bytes, FrameField(0, 20), c.blockSize);
    Put<std::int32_t>(record.bytes, FrameField(0, 28), c.dataWidth);
    Put<std::int32_t>(record.bytes, FrameField(0, 32), c.dataHeight);
    Jmp jmp(1, ERolePart::Body, record.bytes, record.jxtData, std::nullopt);
    const auto frame = jmp.GetBmp(0, 0);
    ASSERT_TRUE(frame) << c.what;
    EXPECT_EQ(frame->width, c.expectWidth) << c.what;
    EXPECT_EQ(frame->dataWidth, c.expectDataWidth) << c.what;
    EXPECT_EQ(frame->dataHeight, c.expectDataHeight) << c.what;
    // Clamping alters the dimensions but leaves the pixel block whole, even where the frame comes
    // out empty.
    EXPECT_EQ(frame->data.size(), static_cast<std::size_t>(c.blockSize)) << c.what;
  }
}

TEST(JmpRecord, OffsetsArePulledInsideTheFrame) {
  qz::JmpRecord record = Record({{0, {Frame(20, 20, 0, 0, 10, 10, 5)}}});
  // The largest offset that keeps the data inside is 20 - 10 = 10 on both axes, so 15 and 60000
  // both end there.
  Put<std::uint16_t>(record.bytes, FrameField(0, 16), 15);
  Put<std::uint16_t>(record.bytes, FrameField(0, 18), 60000);
  Jmp jmp(1, ERolePart::Body, record.bytes, record.jxtData, std::nullopt);
  EXPECT_EQ(jmp.GetBmp(0, 0)->dataOffsetX, 10);
  EXPECT_EQ(jmp.GetBmp(0, 0)->dataOffsetY, 10);
}

TEST(JmpRecord, FrameCountsBeyondTheRecordsLoadOnlyWhatIsThere) {
  qz::JmpRecord record = Record({{2, {Frame(4, 4, 0, 0, 1, 1, 1), Frame(4, 4, 0, 0, 1, 1, 2)}}});
  record.jxtData[2] = 3;  // one frame more than stored
  // Frame records are handed out in order of animation id. Animation 2 uses up both, so 9 does not
  // even get a frame array, while the missing third frame of 2 is a null entry in an array of
  // three.
  record.jxtData[9] = 2;  // an animation whose frames are not stored
  Jmp jmp(1, ERolePart::Body, record.bytes, record.jxtData, std::nullopt);
  ASSERT_EQ(jmp.GetAnimationFrameCount(2), 3);
  EXPECT_TRUE((*jmp.bmps[2])[1]);
  EXPECT_FALSE((*jmp.bmps[2])[2]);
  EXPECT_FALSE(jmp.bmps[9]) << "parsing stops once every record is consumed";
}

TEST(JmpRecord, TheLastFrameCountIsNeverUsed) {
  qz::JmpRecord record = Record({{0, {Frame(4, 4, 0, 0, 1, 1, 1)}}});
  record.jxtData[79] = 1;
  Jmp jmp(1, ERolePart::Body, record.bytes, record.jxtData, std::nullopt);
  EXPECT_FALSE(jmp.bmps[79]);
}

TEST(JmpRecord, ActionFilterSkipsMirroredDirectionsWhoseSourceIsStored) {
  std::map<int, qz::BmpArray> animations;
  for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 12, 16}) animations[id] = {Frame(4, 4, 0, 0, 1, 1, 1)};
  // Direction 7 mirrors 1, 6 mirrors 2, 5 mirrors 3. Drop 3 so that 5 must be read.
  animations.erase(3);
  struct Case {
    std::vector<int> actions;
    std::vector<int> loaded;
  };
  const Case cases[] = {
      {{0}, {0, 1, 2, 4, 5}},
      {{9}, {9}},
      {{16}, {16}},
      {{12, 0}, {0, 1, 2, 4, 5, 12}},
      {{}, {}},
      {{58}, {}},
  };
  for (const Case& c : cases) {
    // With action 0, directions 7 and 6 are skipped because 1 and 2 are stored, but 5 is read
    // because 3 was erased. Action 58 has no stored frames and therefore loads nothing.
    auto jmp = Picture(ERolePart::Body, 1, animations, Table(1), c.actions);
    std::vector<int> loaded;
    // An id counts as loaded when its first frame is set. The array alone proves nothing, since a
    // skipped animation keeps one with null frames.
    for (int id = 0; id < 80; ++id)
      if (jmp->bmps[static_cast<std::size_t>(id)] && (*jmp->bmps[static_cast<std::size_t>(id)])[0]) loaded.push_back(id);
    EXPECT_EQ(loaded, c.loaded) << "actions " << ::testing::PrintToString(c.actions);
    EXPECT_TRUE(jmp->bmps[8]) << "an animation not read still has its (empty) frame array";
  }
}

TEST(JmpRecord, ShortOrInconsistentRecordsFailNamingTheOffset) {
  const qz::JmpRecord good = Record({{0, {Frame(4, 4, 0, 0, 2, 2, 1)}}});
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> badBlock = good.bytes;
  // The block would start on the last byte of the record, so its four bytes run past the end.
  Put<std::int32_t>(badBlock, FrameField(0, 24), static_cast<std::int32_t>(good.bytes.size()) - 1);
  std::vector<std::uint8_t> negativeBlock = good.bytes;
  Put<std::int32_t>(negativeBlock, FrameField(0, 24), -4);
  std::vector<std::uint8_t> manyRecords = good.bytes;
  // Forty times this count does not fit in 32 bits, so the case also covers a size check that
  // wraps round.
  Put<std::int32_t>(manyRecords, 10, 0x7FFFFFFF);
  std::vector<std::uint8_t> negativeCount = good.bytes;
  Put<std::int32_t>(negativeCount, 10, -1);
  // The frame count occupies bytes 10 to 13, so a cut at 12 splits it. The colour table starts at
  // 54, so a cut at 600 falls inside entry 136.
  const Case cases[] = {
      {"no header", std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + 12)},
      {"cut in the colour table", std::vector<std::uint8_t>(good.bytes.begin(), good.bytes.begin() + 600)},
      {"a pixel block past the end", badBlock},
      {"a pixel block before the start", negativeBlock},
      {"a frame table larger than the record", manyRecords},
      {"a negative frame count", negativeCount},
  };
  for (const Case& c : cases) {
    try {
      Jmp jmp(1, ERolePart::Body, c.bytes, good.jxtData, std::nullopt);
      ADD_FAILURE() << c.what << ": parsed";
    } catch (const JmpFormatError& failure) {
      EXPECT_NE(std::string(failure.what()).find("offset"), std::string::npos) << c.what << ": " << failure.what();
    }
  }
}

TEST(JmpStrip, FramesStackedVerticallyBecomeCroppedIndexedFrames) {
  // Two 4 x 3 frames: frame 0 has a red pixel at (1, 1), frame 1 red and
  // blue at (0, 0) and (3, 2); the rest is transparent, one green pixel.
  auto texture = engine::Texture2D::Create(4, 6, engine::TextureFormat::RGBA32);
  std::vector<engine::Color32> pixels(24, engine::Color32{0, 0, 0, 0});
  // Texture rows run from the bottom up, hence 5 - yFromTop: the top row of the strip is row 5 in
  // pixels. Frame 1 begins at yFromTop 3.
  auto set = [&](int x, int yFromTop, engine::Color32 c) { pixels[static_cast<std::size_t>((5 - yFromTop) * 4 + x)] = c; };
  const engine::Color32 red{200, 0, 0, 255}, blue{0, 0, 200, 255}, green{0, 255, 0, 255};
  set(1, 1, red);
  set(0, 3, red);
  set(3, 5, blue);
  set(2, 4, green);
  texture->SetPixels32(pixels);

  Jmp jmp(ERolePart::Hair, *texture, 2);
  EXPECT_EQ(jmp.width(), 4);
  EXPECT_EQ(jmp.height(), 3);
  ASSERT_EQ(jmp.GetAnimationFrameCount(0), 2);
  // Colours in column order from the bottom: green first, then blue (column
  // 3 comes last), so: green 32, red 33, blue 34.
  EXPECT_EQ(jmp.colorTable[32]->data, (std::array<std::uint8_t, 3>{8, 255, 8}));
  EXPECT_EQ(jmp.colorTable[33]->data, (std::array<std::uint8_t, 3>{200, 8, 8}));
  EXPECT_EQ(jmp.colorTable[34]->data, (std::array<std::uint8_t, 3>{8, 8, 200}));
  // Entry 31 lies just below the first one the hair colours use and stays black, with its zeros
  // read as 8.
  EXPECT_EQ(jmp.colorTable[31]->data, (std::array<std::uint8_t, 3>{8, 8, 8}));

  const auto first = jmp.GetBmp(0, 0);
  // The frame is cropped to its opaque pixels: one red pixel gives a 1 x 1 box at (1, 1).
  EXPECT_EQ(std::tie(first->dataOffsetX, first->dataOffsetY, first->dataWidth, first->dataHeight), std::make_tuple(1, 1, 1, 1));
  EXPECT_EQ(first->data, (std::vector<std::uint8_t>{33}));
  const auto second = jmp.GetBmp(0, 1);
  // Red and blue sit in opposite corners, so the box spans x 0 to 3 and y 0 to 2, the whole frame.
  EXPECT_EQ(std::tie(second->dataOffsetX, second->dataOffsetY, second->dataWidth, second->dataHeight),
            std::make_tuple(0, 0, 4, 3));
  EXPECT_EQ(PixelAt(*second, 0, 0), 33);
  EXPECT_EQ(PixelAt(*second, 3, 2), 34);
  EXPECT_EQ(PixelAt(*second, 2, 1), 32) << "green inside the box keeps its table entry";
  EXPECT_EQ(PixelAt(*second, 1, 1), 0) << "transparent pixels are index 0";
}

TEST(JmpStrip, AHeightThatIsNoMultipleOfTheCountIsOneFrame) {
  auto texture = engine::Texture2D::Create(2, 5, engine::TextureFormat::RGBA32);
  // Five rows cannot be split into two equal frames, so the requested count is dropped and the
  // picture keeps its full height.
  Jmp jmp(ERolePart::Body, *texture, 2);
  EXPECT_EQ(jmp.GetAnimationFrameCount(0), 1);
  EXPECT_EQ(jmp.height(), 5);
}

}  // namespace
