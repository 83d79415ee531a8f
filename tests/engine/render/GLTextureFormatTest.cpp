/*
 * Checks how a texture format and a context's extension list together decide whether the format
 * goes to GL directly, after a conversion, in compressed form, or not at all. Every table row is
 * classified against a context without extensions and, if it names an extension, once more with
 * only that one present. The capabilities are filled in by hand, so these tests need no current GL
 * context.
 */
#include <gtest/gtest.h>

#include "engine/render/GLTextureFormat.h"
#include "engine/render/GraphicsCaps.h"

namespace {

using engine::TextureFormat;
using engine::render::GLTextureFormat;
using Kind = GLTextureFormat::Kind;

// Takes the set by value so that a test can pass a braced list, which is then moved into the caps.
// Fields not set here keep their defaults.
engine::render::GraphicsCaps Context(std::set<std::string, std::less<>> extensions) {
  engine::render::GraphicsCaps caps;
  caps.majorVersion = 3;
  caps.extensions = std::move(extensions);
  return caps;
}

struct PlanCase {
  TextureFormat format;
  Kind bare;              // on a plain ES 3.0 context
  // Null skips the second check. It suits formats whose kind needs no extension as well as those
  // that stay Unsupported.
  const char* extension;  // the extension that makes it Compressed, if any
};

class GLTextureFormatTest : public ::testing::TestWithParam<PlanCase> {};

TEST_P(GLTextureFormatTest, FollowsTheContextsExtensions) {
  const PlanCase& test = GetParam();
  EXPECT_EQ(GLTextureFormat::For(test.format, Context({})).kind, test.bare);
  if (test.extension) {
    EXPECT_EQ(GLTextureFormat::For(test.format, Context({test.extension})).kind, Kind::Compressed);
  }
}

using F = TextureFormat;

// The format's name becomes the test's name, and GoogleTest wants those unique within a suite, so
// a format can have only one row.
INSTANTIATE_TEST_SUITE_P(
    Formats, GLTextureFormatTest,
    ::testing::Values(PlanCase{F::RGBA32, Kind::Direct, nullptr}, PlanCase{F::RGB565, Kind::Direct, nullptr},
                      PlanCase{F::R8, Kind::Direct, nullptr}, PlanCase{F::ARGB4444, Kind::Converted, nullptr},
                      PlanCase{F::Alpha8, Kind::Converted, nullptr}, PlanCase{F::YUY2, Kind::Converted, nullptr},
                      PlanCase{F::RGB9e5Float, Kind::Converted, nullptr},
                      PlanCase{F::ETC_RGB4, Kind::Compressed, nullptr},
                      PlanCase{F::EAC_RG_SIGNED, Kind::Compressed, nullptr},
                      PlanCase{F::ETC2_RGBA8, Kind::Compressed, nullptr},
                      PlanCase{F::DXT1, Kind::Unsupported, "GL_EXT_texture_compression_dxt1"},
                      PlanCase{F::DXT5, Kind::Unsupported, "GL_EXT_texture_compression_s3tc"},
                      PlanCase{F::BC5, Kind::Unsupported, "GL_EXT_texture_compression_rgtc"},
                      PlanCase{F::BC7, Kind::Unsupported, "GL_EXT_texture_compression_bptc"},
                      PlanCase{F::ASTC_RGB_6x6, Kind::Unsupported, "GL_KHR_texture_compression_astc_ldr"},
                      PlanCase{F::PVRTC_RGBA2, Kind::Unsupported, "GL_IMG_texture_compression_pvrtc"},
                      PlanCase{F::ETC2_RGBA8Crunched, Kind::Unsupported, nullptr},
                      PlanCase{F::ETC_RGBA8_3DS, Kind::Unsupported, nullptr}),
    [](const auto& info) { return std::string(engine::TextureFormats::Name(info.param.format)); });

// Uses a suite name of its own because GoogleTest does not let TEST share a suite with a fixture
// class.
TEST(GLTextureFormat, Dxt1AloneDoesNotBringDxt5) {
  EXPECT_EQ(GLTextureFormat::For(F::DXT5, Context({"GL_EXT_texture_compression_dxt1"})).kind, Kind::Unsupported);
}

}  // namespace
