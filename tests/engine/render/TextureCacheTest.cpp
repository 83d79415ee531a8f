/*
 * Follows engine textures through the renderer's cache: when they are uploaded, uploaded again,
 * released, or replaced by a checkerboard, and how their filter settings reach the picture. The
 * tests draw a texture, change or drop it, draw again, and then look at pixels, upload counts or
 * the GL names themselves. Cache changes are observed after a draw, so most tests need a second
 * frame to see an effect. The last tests compare the CPU pixel conversions with the engine's own
 * reading and need no renderer.
 */
#include <GLES3/gl3.h>
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/Texture2D.h"
#include "engine/render/TextureConversion.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::FilterMode;
using engine::Texture2D;
using engine::TextureFormat;
using rendertest::PixelAt;

class TextureCacheTest : public rendertest::RenderTest {
 protected:
  // Draws the texture on a white quad from the bottom left corner, so its colours are not tinted.
  // The default size fills the frame.
  engine::DecodedImage DrawFull(const std::shared_ptr<Texture2D>& texture, float size = 64) {
    return Draw(OneCanvas({Command(Quad(0, 0, size, size), texture)}));
  }
  static std::shared_ptr<Texture2D> Solid(Color32 colour, int side = 4) {
    auto texture = Texture2D::Create(side, side);
    texture->SetPixels32(std::vector<Color32>(static_cast<std::size_t>(side * side), colour));
    texture->Apply();
    return texture;
  }
};

TEST_F(TextureCacheTest, DestroyedTexturesReleaseTheirGLTexture) {
  auto texture = Solid({255, 0, 0, 255});
  DrawFull(texture);
  // The name is taken while the texture is still cached; after the destruction there is no entry
  // left to ask.
  GLuint name = renderer_->textures().GLNameOf(*texture);
  ASSERT_NE(name, 0u);
  EXPECT_TRUE(glIsTexture(name));
  engine::Object::DestroyImmediate(texture.get());
  auto frame = DrawFull(texture);  // the list still holds it: it draws white
  EXPECT_EQ(PixelAt(frame, 5, 5), (Color32{255, 255, 255, 255}));
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(renderer_->textures().size(), 0u);
}

TEST_F(TextureCacheTest, TexturesNobodyHoldsAreReleased) {
  auto texture = Solid({0, 255, 0, 255});
  DrawFull(texture);
  GLuint name = renderer_->textures().GLNameOf(*texture);
  // Drops the last reference, as the list inside DrawFull is already gone. This works only if the
  // cache does not keep the texture alive itself, and drawing an empty list is enough to make it
  // let go.
  texture.reset();
  Draw(OneCanvas({}));
  EXPECT_FALSE(glIsTexture(name));
  EXPECT_EQ(renderer_->textures().size(), 0u);
}

TEST_F(TextureCacheTest, UploadsAgainOnlyAfterAnApply) {
  auto texture = Solid({255, 0, 0, 255});
  DrawFull(texture);
  auto uploads = renderer_->textures().uploads();
  // Sixteen pixels fill the 4 x 4 texture. SetPixels32 on its own changes only the engine's copy,
  // so the next frame is still red and the upload count stays the same.
  texture->SetPixels32(std::vector<Color32>(16, Color32{0, 0, 255, 255}));
  EXPECT_EQ(PixelAt(DrawFull(texture), 5, 5), (Color32{255, 0, 0, 255}));  // not applied yet
  EXPECT_EQ(renderer_->textures().uploads(), uploads);
  texture->Apply();
  EXPECT_EQ(PixelAt(DrawFull(texture), 5, 5), (Color32{0, 0, 255, 255}));
  EXPECT_EQ(renderer_->textures().uploads(), uploads + 1);
}

TEST_F(TextureCacheTest, LoadedPicturesUploadAgain) {
  auto texture = Solid({255, 0, 0, 255});
  DrawFull(texture);
  // The picture is 2 x 2 and the texture was 4 x 4, so the new upload also has to cope with a
  // changed size. No Apply is called here after loading.
  ASSERT_TRUE(texture->LoadImage(Solid({0, 255, 0, 255}, 2)->EncodeToPNG()));
  EXPECT_EQ(PixelAt(DrawFull(texture), 5, 5), (Color32{0, 255, 0, 255}));
}

struct UnshownCase {
  TextureFormat format;
  // A piece of text that the warning must contain.
  const char* why;
};

class UnshownFormatTest : public TextureCacheTest, public ::testing::WithParamInterface<UnshownCase> {};

TEST_P(UnshownFormatTest, DrawsACheckerboardWithOneWarning) {
  testsupport::LogCapture log;
  auto texture = Texture2D::Create(16, 16, GetParam().format);
  texture->set_name("unshown");
  if (engine::TextureFormats::IsCrunched(GetParam().format))
    texture->LoadRawTextureData(std::vector<std::uint8_t>(40, 1));
  texture->Apply();
  auto frame = DrawFull(texture);
  // 8 x 8 squares over 64 pixels: 8 pixels each, starting magenta at the bottom left.
  EXPECT_EQ(PixelAt(frame, 2, 2), (Color32{255, 0, 255, 255}));
  // Pixel 10 falls in the second square, 10 / 8 = 1. A square is magenta when its column and row
  // add up to an even number, so (1, 0) is black and (1, 1) magenta again.
  EXPECT_EQ(PixelAt(frame, 10, 2), (Color32{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(frame, 10, 10), (Color32{255, 0, 255, 255}));
  texture->Apply();
  DrawFull(texture);  // uploaded again: no second warning
  EXPECT_EQ(log.Count(engine::LogType::Warning), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Texture \"unshown\""));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, GetParam().why));
  EXPECT_TRUE(renderer_->textures().ShowsCheckerboard(*texture));
}

INSTANTIATE_TEST_SUITE_P(Formats, UnshownFormatTest,
                         ::testing::Values(UnshownCase{TextureFormat::PVRTC_RGB4, "no PVRTC_RGB4 textures"},
                                           UnshownCase{TextureFormat::DXT1Crunched, "no DXT1Crunched textures"},
                                           UnshownCase{TextureFormat::ETC2_RGBA8Crunched, "no ETC2_RGBA8Crunched"},
                                           UnshownCase{TextureFormat::ETC_RGB4_3DS, "no ETC_RGB4_3DS textures"}),
                         [](const auto& info) { return std::string(engine::TextureFormats::Name(info.param.format)); });

TEST_F(TextureCacheTest, TextureLargerThanTheContextAllowsIsACheckerboard) {
  if (renderer_->caps().maxTextureSize >= 16384) GTEST_SKIP() << "engine textures cannot exceed this context's limit";
  testsupport::LogCapture log;
  // A single row of one-byte pixels exceeds the limit in width while taking only 16384 bytes.
  auto texture = Texture2D::Create(16384, 1, TextureFormat::Alpha8);
  DrawFull(texture);
  EXPECT_TRUE(renderer_->textures().ShowsCheckerboard(*texture));
}

// A 2 x 1 texture, black and white, stretched over the frame: point filtering
// keeps two halves, bilinear filtering blends them in the middle.
TEST_F(TextureCacheTest, FilterModeIsHonoured) {
  auto texture = Texture2D::Create(2, 1);
  texture->SetPixels32(std::vector<Color32>{{0, 0, 0, 255}, {255, 255, 255, 255}});
  texture->set_wrapMode(engine::TextureWrapMode::Clamp);
  texture->Apply();
  texture->set_filterMode(FilterMode::Point);
  auto point = DrawFull(texture);
  EXPECT_EQ(PixelAt(point, 30, 5).r, 0);
  EXPECT_EQ(PixelAt(point, 33, 5).r, 255);
  // Changed without another Apply, so the filter has to be taken up at draw time and not only with
  // an upload.
  texture->set_filterMode(FilterMode::Bilinear);
  auto bilinear = DrawFull(texture);
  // The centre of pixel 31 lies at 31.5 / 32 = 0.984 texels, which is 0.484 of the way between the
  // texel centres 0.5 and 1.5: about 124. Pixel 32 comes to 0.516, about 131.
  EXPECT_NEAR(PixelAt(bilinear, 31, 5).r, 124, 8);
  EXPECT_NEAR(PixelAt(bilinear, 32, 5).r, 131, 8);
}

// A 64 x 64 checker of 2 x 2 black and white squares with a mip chain, drawn
// at 16 x 16 (so at mip level 2, where it has averaged to grey) and sampled
// one texel off the squares' edges: a bias of -4 reaches back to level 0 and
// its pure squares.
TEST_F(TextureCacheTest, TrilinearFilteringAndMipBiasAreHonoured) {
  auto texture = Texture2D::Create(64, 64, TextureFormat::RGBA32, true);
  std::vector<Color32> pixels;
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x)
      pixels.push_back((x / 2 + y / 2) % 2 ? Color32{255, 255, 255, 255} : Color32{0, 0, 0, 255});
  texture->SetPixels32(pixels);
  texture->set_filterMode(FilterMode::Trilinear);
  texture->Apply();
  auto draw = [&] {
    // 64 texels over 16 pixels is 4 texels per pixel, hence level log2(4) = 2. The uv offset of
    // one texel puts the first sample at 0.5 * 4 + 1 = 3, between texels 2 and 3 of the same
    // square. Without it the sample would fall at 2, on an edge, and be grey even at level 0.
    return Draw(OneCanvas({Command(Quad(0, 0, 16, 16, {255, 255, 255, 255}, {1 / 64.0f, 1 / 64.0f, 1, 1}), texture)}));
  };
  auto grey = draw();
  EXPECT_NEAR(PixelAt(grey, 7, 7).r, 128, 4);
  texture->set_mipMapBias(-4);
  auto sharp = draw();
  int extremes = 0;
  // Counts the pixels of one row that are nearly black or nearly white. At least 13 of the 16 must
  // be.
  for (int x = 0; x < 16; ++x) extremes += PixelAt(sharp, x, 7).r < 20 || PixelAt(sharp, x, 7).r > 235;
  EXPECT_GT(extremes, 12);
}

TEST_F(TextureCacheTest, WithoutAMipChainTheBiasChangesNothing) {
  auto texture = rendertest::PatternTexture(64, 64);
  texture->set_filterMode(FilterMode::Trilinear);
  // A bias of 1 asks for level 1, which this texture does not have. At one texel per pixel the
  // plain frame uses level 0, so the two frames must match byte for byte.
  texture->set_mipMapBias(1);
  auto biased = DrawFull(texture);
  texture->set_mipMapBias(0);
  auto plain = DrawFull(texture);
  EXPECT_EQ(biased.pixels, plain.pixels);
}

// The CPU conversions give the colours the engine itself reads from the bytes.
TEST(TextureConversion, MatchesTheEnginesPixelReading) {
  auto pattern = rendertest::PatternTexture(5, 3)->GetPixels32();
  // The pattern is opaque throughout, so its 15 pixels get distinct alphas from 0 to 14 * 17 =
  // 238. Multiples of 17 are the values that four bits can hold exactly.
  for (int i = 0; i < static_cast<int>(pattern.size()); ++i) pattern[i].a = static_cast<unsigned char>(i * 17);
  for (TextureFormat format :
       {TextureFormat::Alpha8, TextureFormat::ARGB4444, TextureFormat::RGBA4444, TextureFormat::ARGB32,
        TextureFormat::BGRA32, TextureFormat::R16, TextureFormat::RHalf, TextureFormat::RGHalf, TextureFormat::RGBAHalf,
        TextureFormat::RFloat, TextureFormat::RGFloat, TextureFormat::RGBAFloat}) {
    auto texture = Texture2D::Create(5, 3, format);
    texture->SetPixels32(pattern);
    // Read back from the texture and not taken from the pattern, because many of these formats
    // drop channels or precision.
    auto expected = texture->GetPixels32();
    auto rgba = engine::render::TextureConversion::ToRgba8(format, texture->GetRawTextureData(), 5, 3);
    // An assertion that ends the test, since the loop below indexes rgba by the expected size.
    ASSERT_EQ(rgba.size(), expected.size() * 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      Color32 converted{rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2], rgba[i * 4 + 3]};
      EXPECT_EQ(converted, expected[i]) << engine::TextureFormats::Name(format) << " pixel " << i;
    }
  }
}

TEST(TextureConversion, RefusesShortDataAndFormatsItDoesNotConvert) {
  // One byte short of the 2 * 2 * 4 = 16 that BGRA32 needs. A 4 x 4 ETC2_RGB block takes only 8
  // bytes, so there the refusal comes from the format and not from the length.
  std::vector<std::uint8_t> bytes(15);
  EXPECT_THROW(engine::render::TextureConversion::ToRgba8(TextureFormat::BGRA32, bytes, 2, 2), std::invalid_argument);
  EXPECT_THROW(engine::render::TextureConversion::ToRgba8(TextureFormat::ETC2_RGB, bytes, 4, 4), std::invalid_argument);
}

}  // namespace
