// Reading engine textures back as the context samples them.
#include "engine/render/TextureReadback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "RenderTestSupport.h"
#include "engine/Texture2D.h"
#include "engine/render/RenderContext.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::TextureFormat;

// The readback's renderer needs the context current when it is made.
struct CurrentContext {
  CurrentContext() { rendertest::Context().MakeCurrent(); }
};

class TextureReadbackTest : public ::testing::Test {
 protected:
  CurrentContext current_;
  engine::render::TextureReadback readback_;
};

// The largest per-channel difference between a read-back picture (rows top
// down) and the texture's own pixels (rows bottom up).
int LargestDifference(const engine::DecodedImage& image, const engine::Texture2D& texture) {
  const auto expected = texture.GetPixels32();
  int largest = 0;
  for (int y = 0; y < texture.height(); ++y)
    for (int x = 0; x < texture.width(); ++x) {
      const Color32 got = rendertest::PixelAt(image, x, y);
      const Color32 want = expected[static_cast<std::size_t>(y) * texture.width() + x];
      largest = std::max({largest, std::abs(got.r - want.r), std::abs(got.g - want.g), std::abs(got.b - want.b),
                          std::abs(got.a - want.a)});
    }
  return largest;
}

TEST_F(TextureReadbackTest, TransparentAndHalfTransparentTexelsComeBackUnblended) {
  auto texture = engine::Texture2D::Create(3, 2, TextureFormat::RGBA32);
  // Colour under alpha 0 and 1 would be lost to blending or to a dropped fragment.
  texture->SetPixels32(std::vector<Color32>{
      {200, 100, 50, 0}, {10, 20, 30, 1}, {255, 255, 255, 128}, {1, 2, 3, 255}, {90, 80, 70, 0}, {0, 0, 0, 0}});
  texture->Apply();
  const auto image = readback_.Read(texture);
  ASSERT_EQ(image.width, 3);
  ASSERT_EQ(image.height, 2);
  EXPECT_EQ(LargestDifference(image, *texture), 0);
  EXPECT_EQ(rendertest::PixelAt(image, 0, 0), (Color32{200, 100, 50, 0})) << "row 0 is the picture's bottom";
}

// Odd sizes, each format's own path to GL (direct, converted on the CPU).
struct FormatCase {
  TextureFormat format;
  int tolerance;  // GL widens 5 and 6 bits by rounding, the engine by repeating bits
};

class TextureReadbackFormats : public TextureReadbackTest, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(TextureReadbackFormats, GiveTheTexturesOwnPixels) {
  auto pattern = rendertest::PatternTexture(37, 21);
  auto texture = engine::Texture2D::Create(37, 21, GetParam().format);
  texture->SetPixels32(pattern->GetPixels32());
  texture->set_filterMode(engine::FilterMode::Bilinear);  // exact at texel centres as well
  texture->Apply();
  EXPECT_LE(LargestDifference(readback_.Read(texture), *texture), GetParam().tolerance);
}

INSTANTIATE_TEST_SUITE_P(Table, TextureReadbackFormats,
                         ::testing::Values(FormatCase{TextureFormat::RGBA32, 0}, FormatCase{TextureFormat::RGB24, 0},
                                           FormatCase{TextureFormat::RGB565, 1}, FormatCase{TextureFormat::ARGB4444, 0},
                                           FormatCase{TextureFormat::BGRA32, 0}),
                         [](const auto& info) {
                           return testsupport::CaseName(std::string(engine::TextureFormats::Name(info.param.format)));
                         });

TEST_F(TextureReadbackTest, AFormatTheContextCannotSampleIsRefusedWithItsName) {
  auto texture = engine::Texture2D::Create(4, 4, TextureFormat::ETC_RGB4_3DS);
  EXPECT_FALSE(readback_.CanSample(TextureFormat::ETC_RGB4_3DS));
  try {
    readback_.Read(texture);
    FAIL() << "read back a format the context has no decoder for";
  } catch (const engine::render::RenderError& error) {
    EXPECT_NE(std::string(error.what()).find("cannot sample ETC_RGB4_3DS textures"), std::string::npos) << error.what();
  }
  EXPECT_THROW(readback_.Read(nullptr), engine::render::RenderError);
}

}  // namespace
