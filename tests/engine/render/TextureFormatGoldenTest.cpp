// One texture of each format the context can show, drawn over a 64 x 64
// frame with point filtering and compared with its golden picture and with
// the colours it must decode to.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <functional>

#include "RenderTestSupport.h"
#include "engine/Texture2D.h"
#include "engine/render/GLTextureFormat.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::TextureFormat;
using Bytes = std::vector<std::uint8_t>;

std::filesystem::path Fixture(const std::string& name) {
  return testsupport::SourceDir() / "tests/engine/render/fixtures" / name;
}

// The blocks of an encoder's file, after its 16-byte header (.pkm, .astc).
Bytes EncodedBlocks(const std::string& name) {
  std::string file = testsupport::ReadFile(Fixture(name));
  return Bytes(file.begin() + 16, file.end());
}

Bytes Repeat(const Bytes& block, int times) {
  Bytes out;
  for (int i = 0; i < times; ++i) out.insert(out.end(), block.begin(), block.end());
  return out;
}

// Hand-made blocks of one colour, for formats Debian has no encoder for.
Bytes Dxt1Block(std::uint16_t rgb565) {
  auto lo = static_cast<std::uint8_t>(rgb565), hi = static_cast<std::uint8_t>(rgb565 >> 8);
  return {lo, hi, lo, hi, 0, 0, 0, 0};
}
Bytes Bc4Block(std::uint8_t value) { return {value, value, 0, 0, 0, 0, 0, 0}; }
Bytes Join(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
// ETC1 individual mode, both halves colour nibbles (r, g, b), table 0, every
// pixel index 0 (modifier +2): each channel is nibble * 17 + 2.
Bytes EtcBlock(int r, int g, int b) {
  return {static_cast<std::uint8_t>(r << 4 | r),
          static_cast<std::uint8_t>(g << 4 | g),
          static_cast<std::uint8_t>(b << 4 | b),
          0,
          0,
          0,
          0,
          0};
}
// ETC2 punch-through: differential mode with no difference, opaque.
Bytes PunchthroughBlock(int r5, int g5, int b5) {
  return {static_cast<std::uint8_t>(r5 << 3),
          static_cast<std::uint8_t>(g5 << 3),
          static_cast<std::uint8_t>(b5 << 3),
          0x02,
          0,
          0,
          0,
          0};
}
// EAC: base codeword, multiplier 1 and table 0, every index 4 (modifier +2).
Bytes EacBlock(std::uint8_t base) {
  // Sixteen 3-bit indices of value 4 (binary 100), most significant first.
  return {base, 0x10, 0x92, 0x49, 0x24, 0x92, 0x49, 0x24};
}
// ASTC void-extent block: one colour for the whole block, any block size.
Bytes AstcSolidBlock(Color32 c) {
  Bytes block{0xFC, 0xFD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (std::uint8_t channel : {c.r, c.g, c.b, c.a}) {
    std::uint16_t unorm = static_cast<std::uint16_t>(channel * 257);
    block.push_back(static_cast<std::uint8_t>(unorm));
    block.push_back(static_cast<std::uint8_t>(unorm >> 8));
  }
  return block;
}

// Little-endian bit writer for the BC6H and BC7 blocks.
class Bits {
 public:
  void Put(unsigned value, int count) {
    for (int i = 0; i < count; ++i, ++position_)
      if (value >> i & 1u) bytes_[position_ / 8] |= static_cast<std::uint8_t>(1u << (position_ % 8));
  }
  Bytes bytes() const { return Bytes(bytes_, bytes_ + 16); }

 private:
  std::uint8_t bytes_[16] = {};
  int position_ = 0;
};

// BC7 mode 6, both endpoints the same 7-bit values with p-bit 1, indices 0.
Bytes Bc7Block(int r7, int g7, int b7, int a7) {
  Bits bits;
  bits.Put(1u << 6, 7);
  for (int value : {r7, g7, b7, a7}) {
    bits.Put(static_cast<unsigned>(value), 7);
    bits.Put(static_cast<unsigned>(value), 7);
  }
  bits.Put(1, 1);
  bits.Put(1, 1);
  return bits.bytes();
}
// BC6H mode 11: 10-bit endpoints without deltas, indices 0.
Bytes Bc6hBlock(int r, int g, int b) {
  Bits bits;
  bits.Put(0x03, 5);
  for (int value : {r, g, b}) bits.Put(static_cast<unsigned>(value), 10);
  for (int value : {r, g, b}) bits.Put(static_cast<unsigned>(value), 10);
  return bits.bytes();
}

struct FormatCase {
  TextureFormat format;
  std::function<Bytes()> data;   // level 0 of a 16 x 16 texture
  std::optional<Color32> solid;  // the colour a one-colour texture decodes to
};

std::string CaseName(const ::testing::TestParamInfo<FormatCase>& info) {
  return std::string(engine::TextureFormats::Name(info.param.format));
}

void PrintTo(const FormatCase& test, std::ostream* out) { *out << engine::TextureFormats::Name(test.format); }

// Uncompressed formats: the pattern, written through SetPixels32.
Bytes PatternIn(TextureFormat format) {
  auto pattern = rendertest::PatternTexture(16, 16);
  auto texture = engine::Texture2D::Create(16, 16, format);
  texture->SetPixels32(pattern->GetPixels32());
  auto raw = texture->GetRawTextureData();
  return Bytes(raw.begin(), raw.end());
}

Bytes Yuy2Solid(std::uint8_t y, std::uint8_t u, std::uint8_t v) { return Repeat({y, u, y, v}, 8 * 16); }
Bytes Rgb9e5Solid() {
  // 0.5, 0.25, 1.0 with exponent 15 (scale 2^-9): mantissas 256, 128, 512 does
  // not fit 9 bits, so exponent 16 (scale 2^-8): 128, 64, 256.
  std::uint32_t v = 128u | (64u << 9) | (256u << 18) | (16u << 27);
  Bytes pixel{static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
              static_cast<std::uint8_t>(v >> 24)};
  return Repeat(pixel, 256);
}

class TextureFormatGoldenTest : public rendertest::RenderTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureFormatGoldenTest, DrawsAsItDecodes) {
  const FormatCase& test = GetParam();
  auto gl = engine::render::GLTextureFormat::For(test.format, renderer_->caps());
  if (!gl.CanShow()) GTEST_SKIP() << "this context has no " << engine::TextureFormats::Name(test.format) << " textures";
  testsupport::LogCapture log;
  auto texture = engine::Texture2D::Create(16, 16, test.format);
  texture->LoadRawTextureData(test.data());
  texture->set_filterMode(engine::FilterMode::Point);
  texture->Apply();
  auto frame = Draw(OneCanvas({Command(Quad(0, 0, 64, 64), texture)}, {0.5f, 0.5f, 0.5f, 1}));
  EXPECT_FALSE(renderer_->textures().ShowsCheckerboard(*texture));
  EXPECT_EQ(log.Count(engine::LogType::Warning), 0u);
  if (test.solid) {
    // The texel blended over the grey background.
    auto over = [&](int channel) { return (channel * test.solid->a + 128 * (255 - test.solid->a)) / 255; };
    Color32 pixel = rendertest::PixelAt(frame, 31, 31);
    EXPECT_NEAR(pixel.r, over(test.solid->r), 3);
    EXPECT_NEAR(pixel.g, over(test.solid->g), 3);
    EXPECT_NEAR(pixel.b, over(test.solid->b), 3);
  }
  EXPECT_TRUE(testsupport::MatchesGolden(frame, Golden("format_" + CaseName({test, 0}))));
}

FormatCase Pattern(TextureFormat format) {
  return {format, [format] { return PatternIn(format); }, std::nullopt};
}
FormatCase Solid(TextureFormat format, Bytes block, int blocks, Color32 colour) {
  return {format, [block, blocks] { return Repeat(block, blocks); }, colour};
}
FormatCase Encoded(TextureFormat format, std::string file) {
  return {format, [file] { return EncodedBlocks(file); }, std::nullopt};
}

using F = TextureFormat;

INSTANTIATE_TEST_SUITE_P(
    Uncompressed, TextureFormatGoldenTest,
    ::testing::Values(Pattern(F::Alpha8), Pattern(F::ARGB4444), Pattern(F::RGB24), Pattern(F::RGBA32),
                      Pattern(F::ARGB32), Pattern(F::RGB565), Pattern(F::R16), Pattern(F::RGBA4444), Pattern(F::BGRA32),
                      Pattern(F::RHalf), Pattern(F::RGHalf), Pattern(F::RGBAHalf), Pattern(F::RFloat),
                      Pattern(F::RGFloat), Pattern(F::RGBAFloat), Pattern(F::RG16), Pattern(F::R8),
                      FormatCase{F::YUY2, [] { return Yuy2Solid(126, 90, 200); }, Color32{243, 84, 51, 255}},
                      FormatCase{F::RGB9e5Float, Rgb9e5Solid, Color32{128, 64, 255, 255}}),
    CaseName);

INSTANTIATE_TEST_SUITE_P(
    Compressed, TextureFormatGoldenTest,
    ::testing::Values(Encoded(F::ETC_RGB4, "quadrants.pkm"), Encoded(F::ETC2_RGB, "quadrants.pkm"),
                      Solid(F::ETC2_RGBA1, PunchthroughBlock(25, 12, 6), 16, {206, 101, 51, 255}),
                      Solid(F::ETC2_RGBA8, Join(EacBlock(126), EtcBlock(12, 6, 3)), 16, {206, 104, 53, 128}),
                      Solid(F::EAC_R, EacBlock(128), 16, {130, 0, 0, 255}),
                      Solid(F::EAC_R_SIGNED, EacBlock(64), 16, {132, 0, 0, 255}),
                      Solid(F::EAC_RG, Join(EacBlock(128), EacBlock(64)), 16, {130, 66, 0, 255}),
                      Solid(F::EAC_RG_SIGNED, Join(EacBlock(64), EacBlock(32)), 16, {132, 68, 0, 255}),
                      Solid(F::DXT1, Dxt1Block(0xF800 | 32 << 5), 16, {255, 130, 0, 255}),
                      Solid(F::DXT5, Join(Bc4Block(100), Dxt1Block(0x001F)), 16, {0, 0, 255, 100}),
                      Solid(F::BC4, Bc4Block(77), 16, {77, 0, 0, 255}),
                      Solid(F::BC5, Join(Bc4Block(77), Bc4Block(200)), 16, {77, 200, 0, 255}),
                      Solid(F::BC6H, Bc6hBlock(496, 462, 0), 16, {255, 128, 0, 255}),
                      Solid(F::BC7, Bc7Block(100, 50, 25, 127), 16, {201, 101, 51, 255}),
                      Encoded(F::ASTC_RGB_4x4, "quadrants_4x4.astc"), Encoded(F::ASTC_RGBA_4x4, "quadrants_4x4.astc"),
                      Encoded(F::ASTC_RGB_5x5, "quadrants_5x5.astc"), Encoded(F::ASTC_RGBA_5x5, "quadrants_5x5.astc"),
                      Encoded(F::ASTC_RGB_6x6, "quadrants_6x6.astc"), Encoded(F::ASTC_RGBA_6x6, "quadrants_6x6.astc"),
                      Encoded(F::ASTC_RGB_8x8, "quadrants_8x8.astc"), Encoded(F::ASTC_RGBA_8x8, "quadrants_8x8.astc"),
                      Encoded(F::ASTC_RGB_10x10, "quadrants_10x10.astc"),
                      Solid(F::ASTC_RGBA_10x10, AstcSolidBlock({10, 120, 240, 200}), 4, {10, 120, 240, 200}),
                      Encoded(F::ASTC_RGB_12x12, "quadrants_12x12.astc"),
                      Solid(F::ASTC_RGBA_12x12, AstcSolidBlock({250, 20, 130, 255}), 4, {250, 20, 130, 255})),
    CaseName);

// The encoders' output decodes close to the picture they were given (which
// the frame shows upside down: its first row is the texture's bottom row).
class EncodedFixtureTest : public rendertest::RenderTest {};

TEST_F(EncodedFixtureTest, DecodesCloseToItsSource) {
  std::string png = testsupport::ReadFile(Fixture("quadrants.png"));
  auto source = engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(png.data()), png.size()});
  for (auto [format, file] :
       {std::pair{F::ETC2_RGB, "quadrants.pkm"}, std::pair{F::ASTC_RGBA_4x4, "quadrants_4x4.astc"}}) {
    auto texture = engine::Texture2D::Create(16, 16, format);
    texture->LoadRawTextureData(EncodedBlocks(file));
    texture->set_filterMode(engine::FilterMode::Point);
    auto frame = Draw(OneCanvas({Command(Quad(0, 0, 64, 64), texture)}));
    for (int y = 0; y < 16; y += 3)
      for (int x = 0; x < 16; x += 3) {
        const std::uint8_t* expected = source.pixels.data() + (static_cast<std::size_t>(y) * 16 + x) * 4;
        Color32 pixel = rendertest::PixelAt(frame, x * 4 + 1, y * 4 + 1);
        EXPECT_NEAR(pixel.r, expected[0], 12) << file << " at " << x << ", " << y;
        EXPECT_NEAR(pixel.g, expected[1], 12) << file << " at " << x << ", " << y;
        EXPECT_NEAR(pixel.b, expected[2], 12) << file << " at " << x << ", " << y;
      }
  }
}

}  // namespace
