/*
 * Tables of formats drive the main checks. One fixes how many bytes a level takes, which a raw
 * upload must match exactly; the other writes colours with SetPixels32 and reads them back,
 * showing what each format's storage loses. Single tests then cover mip chains, crunched data,
 * refused sizes, row order, PNG round trips and destruction. Sprites, materials and audio clips
 * follow at the end, with their own bounds and copy rules.
 */
#include "engine/Texture2D.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "engine/AudioClip.h"
#include "engine/Material.h"
#include "engine/Sprite.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::Texture2D;
using engine::TextureFormat;
using engine::TextureFormats;

struct SizeCase {
  // Kept as a plain number so that FromCode is tested on the way to the format.
  int code;
  int width, height;
  std::optional<std::size_t> bytes;  // none: content-dependent (crunched)
};

class TextureLevelSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(TextureLevelSizes, RawUploadMustHaveTheExactLevelSize) {
  const auto& c = GetParam();
  auto format = TextureFormats::FromCode(c.code);
  ASSERT_TRUE(format) << c.code;
  // Both sides are optional, so a crunched format is checked here too: LevelSize must give no
  // value for it. The upload checks below need a number and are skipped.
  EXPECT_EQ(TextureFormats::LevelSize(*format, c.width, c.height), c.bytes) << TextureFormats::Name(*format);
  if (!c.bytes) return;
  auto texture = Texture2D::Create(c.width, c.height, *format);
  std::vector<std::uint8_t> exact(*c.bytes, 7);
  texture->LoadRawTextureData(exact);
  EXPECT_EQ(texture->GetRawTextureData().size(), *c.bytes);
  // One byte too few and one too many must both be refused. The smallest size in the table is 8,
  // so the subtraction cannot wrap around.
  std::vector<std::uint8_t> shorter(*c.bytes - 1), longer(*c.bytes + 1);
  EXPECT_THROW(texture->LoadRawTextureData(shorter), engine::TextureError);
  EXPECT_THROW(texture->LoadRawTextureData(longer), engine::TextureError);
}

// Uncompressed sizes are width * height * bytes per pixel, so RGBA32 at 3 x 5 takes 60. Block
// formats round each side up to whole blocks: DXT1 at 5 x 5 needs 2 x 2 blocks of 8 bytes, which
// is 32. An ASTC block takes 16 bytes whatever area it covers, so 13 x 1 pixels in 12 x 12 blocks
// need 2 blocks and 32 bytes. PVRTC has a minimum: 4 x 4 pixels would fit one block but still take
// four.
INSTANTIATE_TEST_SUITE_P(
    Formats, TextureLevelSizes,
    ::testing::Values(
        SizeCase{1, 3, 5, 15},          // Alpha8
        SizeCase{2, 3, 5, 30},          // ARGB4444
        SizeCase{3, 3, 5, 45},          // RGB24
        SizeCase{4, 3, 5, 60},          // RGBA32
        SizeCase{5, 3, 5, 60},          // ARGB32
        SizeCase{7, 3, 5, 30},          // RGB565
        SizeCase{9, 3, 5, 30},          // R16
        SizeCase{13, 3, 5, 30},         // RGBA4444
        SizeCase{14, 3, 5, 60},         // BGRA32
        SizeCase{15, 3, 5, 30},         // RHalf
        SizeCase{17, 3, 5, 120},        // RGBAHalf
        SizeCase{19, 3, 5, 120},        // RGFloat
        SizeCase{20, 3, 5, 240},        // RGBAFloat
        SizeCase{21, 3, 2, 16},         // YUY2: odd width rounds up to a pixel pair
        SizeCase{22, 3, 5, 60},         // RGB9e5Float
        SizeCase{62, 3, 5, 30},         // RG16
        SizeCase{63, 3, 5, 15},         // R8
        SizeCase{10, 5, 5, 32},         // DXT1: 2 x 2 blocks of 8 bytes
        SizeCase{12, 5, 5, 64},         // DXT5: 2 x 2 blocks of 16 bytes
        SizeCase{10, 1, 1, 8},          // a partial block is a whole block
        SizeCase{26, 8, 8, 32},         // BC4
        SizeCase{27, 8, 8, 64},         // BC5
        SizeCase{24, 8, 8, 64},         // BC6H
        SizeCase{25, 8, 8, 64},         // BC7
        SizeCase{34, 4, 4, 8},          // ETC_RGB4
        SizeCase{60, 4, 4, 8},          // ETC_RGB4_3DS
        SizeCase{61, 4, 4, 16},         // ETC_RGBA8_3DS
        SizeCase{41, 4, 8, 16},         // EAC_R
        SizeCase{43, 4, 8, 32},         // EAC_RG
        SizeCase{45, 6, 6, 32},         // ETC2_RGB
        SizeCase{46, 6, 6, 32},         // ETC2_RGBA1
        SizeCase{47, 1, 1, 16},         // ETC2_RGBA8
        SizeCase{32, 16, 16, 128},      // PVRTC_RGB4: 4 x 4 blocks of 8 bytes
        SizeCase{33, 4, 4, 32},         // PVRTC_RGBA4: at least 2 x 2 blocks
        SizeCase{31, 16, 16, 64},       // PVRTC_RGBA2: 8 x 4 pixel blocks
        SizeCase{30, 8, 8, 32},         // PVRTC_RGB2: at least 2 x 2 blocks
        SizeCase{48, 4, 4, 16},         // ASTC_RGB_4x4
        SizeCase{49, 6, 6, 64},         // ASTC_RGB_5x5
        SizeCase{50, 12, 13, 96},       // ASTC_RGB_6x6: 2 x 3 blocks
        SizeCase{51, 16, 16, 64},       // ASTC_RGB_8x8
        SizeCase{52, 20, 20, 64},       // ASTC_RGB_10x10
        SizeCase{59, 13, 1, 32},        // ASTC_RGBA_12x12
        SizeCase{54, 5, 4, 32},         // ASTC_RGBA_4x4
        SizeCase{28, 64, 64, std::nullopt},   // DXT1Crunched
        SizeCase{29, 64, 64, std::nullopt},   // DXT5Crunched
        SizeCase{64, 64, 64, std::nullopt},   // ETC_RGB4Crunched
        SizeCase{65, 64, 64, std::nullopt}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + std::string(engine::TextureFormats::Name(static_cast<TextureFormat>(info.param.code))) + " " + std::to_string(info.param.width) + "x" + std::to_string(info.param.height)); });  // ETC2_RGBA8Crunched

TEST(TextureFormats, CodesOutsideTheListAreUnknown) {
  // Besides gaps inside the range, the list tries both ends: 0 and -1 below the first code, and 66
  // just above 65, the highest code in the size table.
  for (int code : {0, 6, 8, 11, 23, 35, 40, 66, -1}) EXPECT_FALSE(TextureFormats::FromCode(code)) << code;
}

TEST(Texture2D, MipChainCountsEveryLevel) {
  auto rgba = Texture2D::Create(4, 4, TextureFormat::RGBA32, true);
  EXPECT_EQ(rgba->mipmapCount(), 3);
  // The sides halve down to 1 x 1, giving 16, 4 and 1 pixels of 4 bytes each.
  EXPECT_EQ(rgba->GetRawTextureData().size(), 64u + 16u + 4u);
  auto dxt = Texture2D::Create(8, 8, TextureFormat::DXT1, true);
  EXPECT_EQ(dxt->mipmapCount(), 4);
  // 8 x 8 takes four blocks of 8 bytes. The levels 4 x 4, 2 x 2 and 1 x 1 each still take one
  // whole block, so the chain stops shrinking at 8 bytes per level.
  EXPECT_EQ(dxt->GetRawTextureData().size(), 32u + 8u + 8u + 8u);
}

TEST(Texture2D, CrunchedDataIsTakenAsGivenButNotEmpty) {
  auto texture = Texture2D::Create(64, 64, TextureFormat::ETC2_RGBA8Crunched);
  // A crunched size depends on its content, so even an odd length such as 123 is accepted and
  // stored as it is.
  std::vector<std::uint8_t> data(123, 1);
  texture->LoadRawTextureData(data);
  EXPECT_EQ(texture->GetRawTextureData().size(), 123u);
  EXPECT_THROW(texture->LoadRawTextureData({}), engine::TextureError);
}

TEST(Texture2D, BadSizesAndFormatsAreRefused) {
  EXPECT_THROW(Texture2D::Create(0, 4), engine::TextureError);
  EXPECT_THROW(Texture2D::Create(4, -1), engine::TextureError);
  // This texture would be small in bytes, so the refusal has to come from a limit on the side
  // length.
  EXPECT_THROW(Texture2D::Create(16385, 1), engine::TextureError);
  EXPECT_THROW(Texture2D::Create(4, 4, static_cast<TextureFormat>(6)), engine::TextureError);
}

// The colour read differs from the one written wherever the format drops a channel or stores it
// with fewer bits.
struct PixelCase {
  TextureFormat format;
  Color32 written;
  Color32 read;
};

class TexturePixels : public ::testing::TestWithParam<PixelCase> {};

TEST_P(TexturePixels, SetThenGetGivesTheFormatsRendering) {
  const auto& c = GetParam();
  auto texture = Texture2D::Create(2, 3, c.format);
  std::vector<Color32> pixels(6, c.written);
  // The last pixel differs from the others. If a format's pixels overlapped in memory, writing
  // this one would spoil pixel 4, which is compared below along with the first.
  pixels[5] = {0, 0, 0, 0};
  texture->SetPixels32(pixels);
  auto back = texture->GetPixels32();
  ASSERT_EQ(back.size(), 6u);
  // The channels are cast to int because they would otherwise print as characters.
  EXPECT_EQ(back[0], c.read) << TextureFormats::Name(c.format) << " got " << int(back[0].r) << "," << int(back[0].g)
                             << "," << int(back[0].b) << "," << int(back[0].a);
  EXPECT_EQ(back[4], c.read);
}

// A colour channel the format lacks reads as 0 and a missing alpha as 255, while Alpha8 reads as
// white with its alpha. With 4 bits a channel is rounded to the nearest multiple of 17: 0x30 is
// 48, and 48 / 17 = 2.8 gives 3, read back as 0x33. 0x90 is 144, and 144 / 17 = 8.5 falls just
// under the half, so it reads as 0x88; repeating the high digit would wrongly give 0x99.
INSTANTIATE_TEST_SUITE_P(
    Formats, TexturePixels,
    ::testing::Values(
        PixelCase{TextureFormat::RGBA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        PixelCase{TextureFormat::ARGB32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        PixelCase{TextureFormat::BGRA32, {10, 20, 30, 40}, {10, 20, 30, 40}},
        PixelCase{TextureFormat::RGB24, {10, 20, 30, 40}, {10, 20, 30, 255}},
        PixelCase{TextureFormat::Alpha8, {10, 20, 30, 40}, {255, 255, 255, 40}},
        PixelCase{TextureFormat::R8, {10, 20, 30, 40}, {10, 0, 0, 255}},
        PixelCase{TextureFormat::RG16, {10, 20, 30, 40}, {10, 20, 0, 255}},
        PixelCase{TextureFormat::R16, {10, 20, 30, 40}, {10, 0, 0, 255}},
        PixelCase{TextureFormat::ARGB4444, {0x33, 0x55, 0x77, 0x99}, {0x33, 0x55, 0x77, 0x99}},
        PixelCase{TextureFormat::RGBA4444, {0x33, 0x55, 0x77, 0x99}, {0x33, 0x55, 0x77, 0x99}},
        PixelCase{TextureFormat::ARGB4444, {0x30, 0x50, 0x70, 0x90}, {0x33, 0x55, 0x77, 0x88}},
        PixelCase{TextureFormat::RGB565, {255, 0, 255, 7}, {255, 0, 255, 255}},
        PixelCase{TextureFormat::RHalf, {128, 20, 30, 40}, {128, 0, 0, 255}},
        PixelCase{TextureFormat::RGBAHalf, {128, 1, 254, 40}, {128, 1, 254, 40}},
        PixelCase{TextureFormat::RGFloat, {128, 77, 30, 40}, {128, 77, 0, 255}},
        PixelCase{TextureFormat::RGBAFloat, {1, 2, 3, 4}, {1, 2, 3, 4}}),
    [](const ::testing::TestParamInfo<PixelCase>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + std::string(engine::TextureFormats::Name(info.param.format))); });

TEST(Texture2D, RowsRunFromTheBottomAndGetPixelClamps) {
  auto texture = Texture2D::Create(2, 2, TextureFormat::RGBA32);
  texture->SetPixels32(std::vector<Color32>{{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {0, 0, 0, 255}});
  EXPECT_EQ(texture->GetPixel(0, 0).r, 1.0f);   // first pixel is bottom left
  EXPECT_EQ(texture->GetPixel(0, 1).b, 1.0f);   // third is top left
  EXPECT_EQ(texture->GetPixel(-5, 9).b, 1.0f);  // clamped to top left
  // Starts at another size on purpose, as LoadImage must take over the size of the picture. PNG
  // rows run from the top, so encoding and decoding have to treat the row order alike for the
  // pixels to match.
  Texture2D copy(1, 1, TextureFormat::RGBA32, false);
  ASSERT_TRUE(copy.LoadImage(texture->EncodeToPNG()));
  EXPECT_EQ(copy.width(), 2);
  EXPECT_EQ(copy.GetPixels32(), texture->GetPixels32());
}

TEST(Texture2D, CompressedFormatsHaveNoPixelAccess) {
  auto texture = Texture2D::Create(4, 4, TextureFormat::ETC2_RGBA8);
  EXPECT_THROW(texture->GetPixels32(), engine::TextureError);
  // Sixteen colours are the right count for 4 x 4, so only the compressed format can be the cause.
  // The RGBA32 check at the end turns this round: a plain format, but one colour short.
  EXPECT_THROW(texture->SetPixels32(std::vector<Color32>(16)), engine::TextureError);
  EXPECT_THROW(texture->EncodeToPNG(), engine::TextureError);
  auto rgba = Texture2D::Create(4, 4);
  EXPECT_THROW(rgba->SetPixels32(std::vector<Color32>(15)), engine::TextureError);
}

TEST(Texture2D, LoadImageRefusesWhatIsNoPicture) {
  auto texture = Texture2D::Create(3, 3);
  std::vector<std::uint8_t> junk{1, 2, 3, 4, 5};
  // The PNG signature is complete but the data stops before any picture, so recognising the
  // signature is not enough. LoadImage reports failure by returning false, not by throwing, and
  // leaves the old size in place.
  std::vector<std::uint8_t> truncatedPng{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13};
  EXPECT_FALSE(texture->LoadImage(junk));
  EXPECT_FALSE(texture->LoadImage(truncatedPng));
  EXPECT_EQ(texture->width(), 3);
}

TEST(Texture2D, SettingsApplyAndDestroy) {
  auto texture = Texture2D::Create(2, 2);
  texture->set_filterMode(engine::FilterMode::Trilinear);
  texture->set_mipMapBias(1.0f);
  texture->Apply();
  EXPECT_EQ(texture->filterMode(), engine::FilterMode::Trilinear);
  EXPECT_EQ(texture->mipMapBias(), 1.0f);
  // Only the explicit Apply is counted; the two setters before it add nothing.
  EXPECT_EQ(texture->applyCount(), 1u);
  // The handle still owns the object after this, so calls on it remain valid, but its pixel data
  // is gone.
  engine::Object::DestroyImmediate(texture.get());
  EXPECT_FALSE(engine::Object::IsAlive(texture));
  EXPECT_TRUE(texture->GetRawTextureData().empty());
}

TEST(Sprite, RectangleMustLieInsideItsTexture) {
  auto texture = Texture2D::Create(64, 32);
  // The rectangle ends at 16 + 32 = 48 across and exactly at the top edge, which is allowed. The
  // pivot is a fraction of the rectangle, 32 * 0.5 = 16 and 32 * 0.25 = 8, and is counted from the
  // rectangle's own corner, not the texture's.
  auto sprite = engine::Sprite::Create(texture, {16, 0, 32, 32}, {0.5f, 0.25f});
  EXPECT_EQ(sprite->texture(), texture);
  EXPECT_EQ(sprite->pivotInPixels(), (engine::Vector2{16, 8}));
  // 40 + 32 = 72 reaches past the width of 64.
  EXPECT_THROW(engine::Sprite::Create(texture, {40, 0, 32, 32}), engine::TextureError);
  EXPECT_THROW(engine::Sprite::Create(texture, {-1, 0, 4, 4}), engine::TextureError);
  EXPECT_THROW(engine::Sprite::Create(nullptr, {0, 0, 1, 1}), engine::TextureError);
}

TEST(Material, NamedPropertiesAndCopies) {
  auto material = engine::Material::Create("UI/Outline");
  EXPECT_FALSE(material->HasProperty("_Width"));
  // A property that was never set reads as 0 without an error, so HasProperty is the way to tell
  // it from a stored 0.
  EXPECT_EQ(material->GetFloat("_Width"), 0.0f);
  material->SetFloat("_Width", 2.5f);
  material->SetVector("_Offset", {1, 2, 3, 4});
  material->set_color({1, 0.5f, 0, 1});
  auto copy = engine::Material::CopyOf(*material);
  // Changed after the copy was taken: the copy must keep 2.5, so the two may not share their
  // values.
  material->SetFloat("_Width", 9.0f);
  EXPECT_EQ(copy->GetFloat("_Width"), 2.5f);
  EXPECT_EQ(copy->GetVector("_Offset"), (engine::Vector4{1, 2, 3, 4}));
  EXPECT_EQ(copy->color(), (engine::Color{1, 0.5f, 0, 1}));
  EXPECT_EQ(copy->shaderName(), "UI/Outline");
}

TEST(AudioClip, SamplesAreInterleavedAndBoundsChecked) {
  auto clip = engine::AudioClip::Create("click", 4, 2, 8000);
  // The 4 samples are counted per channel, so the length is 4 / 8000 = 0.0005 seconds and the
  // second channel adds no time.
  EXPECT_FLOAT_EQ(clip->length(), 0.0005f);
  std::vector<float> stereo{0.1f, -0.1f, 0.2f, -0.2f};
  clip->SetData(stereo, 2);
  std::vector<float> back(4);
  clip->GetData(back, 2);
  EXPECT_EQ(back, stereo);
  // Offsets count samples per channel as well. The four floats are two stereo samples, so offset 2
  // fills the clip to its end and offset 3 would reach 5 of 4.
  EXPECT_THROW(clip->SetData(stereo, 3), std::out_of_range);
  EXPECT_THROW(clip->GetData(back, -1), std::out_of_range);
  EXPECT_THROW(engine::AudioClip::Create("bad", 0, 1, 8000), std::invalid_argument);
}

}  // namespace
