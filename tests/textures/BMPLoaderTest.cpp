// BMP decoding to RGB24: every depth, masks, palettes, and the refused headers.
#include "textures/BMPLoader.h"

#include <gtest/gtest.h>

#include "engine/Texture2D.h"
#include "support/TestSupport.h"
#include "textures/BmpBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using texturetest::BmpBuilder;

// Returns an empty list when decoding fails, so the caller's comparison fails too instead of
// reading through an empty result. ASSERT_TRUE cannot be used here because it needs a function
// returning void.
Bytes Decode(const BmpBuilder& bmp, const qz::BMPLoader& loader = {}) {
  auto image = loader.LoadBMP(bmp.Bytes());
  EXPECT_TRUE(image);
  return image ? image->imageData : Bytes{};
}

TEST(BMPLoader, TwentyFourBitsOfWidthThreeDropTheRowPadding) {
  BmpBuilder bmp{.width = 3, .height = 2, .bits = 24};
  // Stored blue, green, red; 9 bytes of pixels and 3 of padding per row.
  bmp.pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE, 10, 11, 12, 13, 14, 15, 16, 17, 18, 0xEE, 0xEE, 0xEE};
  // Rows are filled up to a multiple of four bytes: 3 pixels of 3 bytes make 9, which becomes 12.
  // The 0xEE bytes would show up in the result if padding were taken for pixels.
  ASSERT_EQ(bmp.Stride(), 12u);
  EXPECT_EQ(Decode(bmp), (Bytes{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10, 15, 14, 13, 18, 17, 16}));
}

// Pixels are little-endian words: 0x00 0x7C is 0x7C00, whose red bits shifted down by 10 give 31.
// The value stays 31 and is not stretched to 255.
TEST(BMPLoader, SixteenBitsKeepTheirFiveBitChannelsUnscaled) {
  BmpBuilder bmp{.width = 4, .height = 1, .bits = 16};
  bmp.pixels = {0xFF, 0x7F, 0x00, 0x7C, 0xE0, 0x03, 0x1F, 0x00};  // white, red, green, blue in 5-5-5
  EXPECT_EQ(Decode(bmp), (Bytes{31, 31, 31, 31, 0, 0, 0, 31, 0, 0, 0, 31}));
}

// Index 200 lies beyond the 16 colours and gives black instead of an error, while 15 is the last
// valid one. The fourth byte only pads the row.
TEST(BMPLoader, EightBitIndicesBeyondThePaletteAreBlack) {
  BmpBuilder bmp{.width = 3, .height = 1, .bits = 8, .paletteColors = 16};
  bmp.palette.assign(16, engine::Color32{9, 9, 9, 255});
  bmp.palette[1] = {200, 100, 50, 255};
  bmp.pixels = {1, 200, 15, 0};
  EXPECT_EQ(Decode(bmp), (Bytes{200, 100, 50, 0, 0, 0, 9, 9, 9}));
}

// 0x25 holds pixel 2 and then pixel 5. With an odd width the low nibble of 0x70 belongs to no
// pixel and must be skipped.
TEST(BMPLoader, FourBitIndicesAreUnpackedHighNibbleFirst) {
  BmpBuilder bmp{.width = 3, .height = 1, .bits = 4};
  bmp.palette.assign(16, engine::Color32{});
  bmp.palette[2] = {20, 0, 0, 255};
  bmp.palette[5] = {50, 0, 0, 255};
  bmp.palette[7] = {70, 0, 0, 255};
  bmp.pixels = {0x25, 0x70, 0, 0};
  EXPECT_EQ(Decode(bmp), (Bytes{20, 0, 0, 50, 0, 0, 70, 0, 0}));
}

TEST(BMPLoader, ThirtyTwoBitsReadFourBytesPerPixelWithoutPadding) {
  BmpBuilder bmp{.width = 1, .height = 2, .bits = 32};
  bmp.pixels = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(Decode(bmp), (Bytes{3, 2, 1, 7, 6, 5}));
}

TEST(BMPLoader, BitFieldMasksPickTheChannels) {
  BmpBuilder rgb565{.width = 2, .height = 1, .bits = 16, .compression = 3, .masks = {0xF800, 0x07E0, 0x001F}};
  // The second pixel is the word 0xF81F: red 31, green 0, blue 31. Green has six bits in this
  // layout, so white gives 63 there.
  rgb565.pixels = {0xFF, 0xFF, 0x1F, 0xF8};
  EXPECT_EQ(Decode(rgb565), (Bytes{31, 63, 31, 31, 0, 31}));

  BmpBuilder alpha{.width = 1, .height = 1, .bits = 32, .compression = 6,
                   .masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000}};
  // The red mask covers the lowest byte, so the stored order is already red, green, blue and
  // nothing is swapped. The alpha value 40 is dropped from the RGB result.
  alpha.pixels = {10, 20, 30, 40};
  auto data = qz::BMPLoader{}.LoadSimpleBmpData(alpha.Bytes());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->aMask, 0xFF000000u);
  EXPECT_EQ(Decode(alpha), (Bytes{10, 20, 30}));
}

// By default palette entries come out opaque, whatever the file stores; ReadPaletteAlpha lets the
// stored 77 through. ForceAlphaReadWhenPossible gives a 32-bit picture an alpha mask over its top
// byte, although the test sets no masks.
TEST(BMPLoader, AlphaOptionsReadThePaletteAlphaAndDeriveTheMask) {
  BmpBuilder bmp{.width = 1, .height = 1, .bits = 8};
  bmp.palette.assign(256, engine::Color32{1, 2, 3, 77});
  bmp.pixels = {0, 0, 0, 0};
  EXPECT_EQ(qz::BMPLoader{}.LoadSimpleBmpData(bmp.Bytes())->palette->at(0).a, 255);
  qz::BMPLoader paletteAlpha;
  paletteAlpha.ReadPaletteAlpha = true;
  EXPECT_EQ(paletteAlpha.LoadSimpleBmpData(bmp.Bytes())->palette->at(0).a, 77);

  BmpBuilder direct{.width = 1, .height = 1, .bits = 32};
  direct.pixels = {0, 0, 0, 0};
  qz::BMPLoader force;
  force.ForceAlphaReadWhenPossible = true;
  EXPECT_EQ(force.LoadSimpleBmpData(direct.Bytes())->aMask, 0xFF000000u);
}

// A height of -2 is reported as 2, and the rows keep the order in which they are stored. The
// texture then takes the same bytes, with neither a flip nor padding.
TEST(BMPLoader, NegativeHeightsAreDecodedByTheirSizeInStoredOrder) {
  BmpBuilder bmp{.width = 1, .height = -2, .bits = 24};
  bmp.pixels = {1, 2, 3, 0, 4, 5, 6, 0};
  auto image = qz::BMPLoader{}.LoadBMP(bmp.Bytes());
  ASSERT_TRUE(image);
  EXPECT_EQ(image->height, 2);
  EXPECT_EQ(image->imageData, (Bytes{3, 2, 1, 6, 5, 4}));
  auto texture = image->ToRGB24();
  EXPECT_EQ(texture->format(), engine::TextureFormat::RGB24);
  EXPECT_EQ(texture->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(Bytes(texture->GetRawTextureData().begin(), texture->GetRawTextureData().end()), image->imageData);
}

// The first field only labels a failed case in the test output; message is the text the log must
// contain.
struct RefusedCase {
  const char* what;
  BmpBuilder bmp;
  const char* message;
};

class RefusedHeaders : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedHeaders, AreLoggedAndGiveNone) {
  testsupport::LogCapture log;
  auto bytes = GetParam().bmp.Bytes();
  EXPECT_FALSE(qz::BMPLoader{}.LoadBMP(bytes));
  EXPECT_FALSE(qz::BMPLoader{}.LoadSimpleBmpData(bytes));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, GetParam().message)) << GetParam().what;
}

// Each case changes only the fields it names and leaves the builder's defaults for the rest. Both
// 8-bit cases set no palette, but the RLE8 one is refused for its format before the palette
// matters.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedHeaders,
    ::testing::Values(RefusedCase{"magic", {.magic = 0x4D43}, "Not a BMP file"},
                      RefusedCase{"v4 header", {.infoSize = 108}, "Unsupported header format"},
                      RefusedCase{"RLE8", {.bits = 8, .compression = 1}, "Unsupported format: BI_RLE8"},
                      RefusedCase{"PNG", {.compression = 5}, "Unsupported format: BI_PNG"},
                      RefusedCase{"unnamed", {.compression = 99}, "Unsupported format: 99"},
                      RefusedCase{"12 bits", {.bits = 12}, "Unsupported file format: BI_RGB BPP: 12"},
                      RefusedCase{"palette cut", {.bits = 8}, "Unexpected end of file."}));

TEST(BMPLoader, MissingPixelBytesAreReportedAndLeaveABlackPicture) {
  BmpBuilder bmp{.width = 3, .height = 2, .bits = 24};
  // Two rows of 12 bytes are needed. Too few pixel bytes do not refuse the picture: it comes back
  // with its size but without data, and its texture is opaque black.
  bmp.pixels.assign(20, 0xFF);  // 24 announced
  testsupport::LogCapture log;
  auto image = qz::BMPLoader{}.LoadBMP(bmp.Bytes());
  ASSERT_TRUE(image);
  EXPECT_TRUE(image->imageData.empty());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Unexpected end of file. (Have 78 bytes, expected 74 bytes)"));
  auto texture = image->ToRGB24();
  EXPECT_EQ(texture->GetPixels32()[0], (engine::Color32{0, 0, 0, 255}));
  auto simple = qz::BMPLoader{}.LoadSimpleBmpData(bmp.Bytes());
  ASSERT_TRUE(simple);
  EXPECT_TRUE(simple->picData.empty());

  // Two rows of two 16-bit pixels need 8 bytes and only 4 are there. For this depth the test looks
  // for the byte count at Info level.
  BmpBuilder sixteen{.width = 2, .height = 2, .bits = 16};
  sixteen.pixels.assign(4, 0);
  EXPECT_TRUE(qz::BMPLoader{}.LoadBMP(sixteen.Bytes()));
  EXPECT_TRUE(log.Contains(engine::LogType::Info, "Count: 8"));
  BmpBuilder thirtyTwo{.width = 2, .height = 2, .bits = 32};
  thirtyTwo.pixels.assign(15, 0);
  // A new capture is needed because the first one already holds the same message from the 24-bit
  // picture. Here 15 of 16 bytes are present, so a single missing byte is enough.
  testsupport::LogCapture log32;
  EXPECT_TRUE(qz::BMPLoader{}.LoadBMP(thirtyTwo.Bytes()));
  EXPECT_TRUE(log32.Contains(engine::LogType::Error, "Unexpected end of file."));
}

// Byte 5 belongs to the second pixel of the first row. The data must come back byte for byte, with
// the padding and the stored channel order, and a 24-bit picture has no palette.
TEST(BMPLoader, SimpleDataKeepsThePaddedRowsUndecoded) {
  BmpBuilder bmp{.width = 3, .height = 2, .bits = 24};
  bmp.pixels.assign(24, 0);
  bmp.pixels[5] = 42;
  auto data = qz::BMPLoader{}.LoadSimpleBmpData(bmp.Bytes());
  ASSERT_TRUE(data);
  EXPECT_EQ(data->picData, bmp.pixels);
  EXPECT_EQ(data->width, 3);
  EXPECT_EQ(data->bitsPerPixel, 24);
  EXPECT_FALSE(data->palette);
}

// The count tells how far a masked value must be shifted down: 0x7C00 covers bits 10 to 14 and
// gives 10. An empty mask has no set bit and gives -1, which must not be used as a shift.
TEST(BMPLoader, ShiftCountIsTheLowestSetBit) {
  EXPECT_EQ(qz::BMPLoader::GetShiftCount(0), -1);
  EXPECT_EQ(qz::BMPLoader::GetShiftCount(0x7C00), 10);
  EXPECT_EQ(qz::BMPLoader::GetShiftCount(0x80000000u), 31);
  EXPECT_EQ(qz::BMPLoader::GetShiftCount(1), 0);
}

}  // namespace
