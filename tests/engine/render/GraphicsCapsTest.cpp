/*
 * Queries the capabilities of the shared headless context and checks what they turn into in a
 * SystemInfo. Limits that differ between drivers are tested as lower bounds, and formats that hang
 * on an extension are compared with the caps' own extension list, so the test holds on different
 * GL implementations.
 */
#include <gtest/gtest.h>

#include "RenderTestSupport.h"
#include "engine/SystemInfo.h"
#include "engine/render/GraphicsCaps.h"

namespace {

using engine::TextureFormat;

TEST(GraphicsCaps, FillsTheSystemInfoFromTheContext) {
  // GL answers queries for the current context, so this has to come before Query.
  rendertest::Context().MakeCurrent();
  auto caps = engine::render::GraphicsCaps::Query();
  engine::SystemInfo info;
  // Set before the fill because the graphics memory falls back to half of it, 4000 / 2 = 2000,
  // when the context reports none.
  info.systemMemorySize = 4000;
  caps.FillSystemInfo(info);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(info.graphicsDeviceVersion.rfind("OpenGL ES 3.", 0), 0u) << info.graphicsDeviceVersion;
  EXPECT_EQ(info.graphicsDeviceVersion, caps.version);
  EXPECT_FALSE(info.graphicsDeviceName.empty());
  EXPECT_GE(info.maxTextureSize, 2048);
  EXPECT_GE(info.supportedRenderTargetCount, 4);  // ES 3.0 guarantees four draw buffers
  EXPECT_GE(info.graphicsShaderLevel, 35);
  EXPECT_EQ(info.npotSupport, engine::NPOTSupport::Full);
  EXPECT_TRUE(info.supportsInstancing);
  EXPECT_TRUE(info.supports3DTextures);
  if (caps.reportedMemoryMegabytes == 0) {
    EXPECT_EQ(info.graphicsMemorySize, 2000);  // half of system memory
  }
  // ETC2 and the converted formats always; PVRTC only with the IMG extension.
  EXPECT_TRUE(info.SupportsTextureFormat(TextureFormat::ETC2_RGBA8));
  EXPECT_TRUE(info.SupportsTextureFormat(TextureFormat::ETC_RGB4));
  EXPECT_TRUE(info.SupportsTextureFormat(TextureFormat::RGB9e5Float));
  EXPECT_EQ(info.SupportsTextureFormat(TextureFormat::PVRTC_RGBA4),
            caps.HasExtension("GL_IMG_texture_compression_pvrtc"));
  EXPECT_EQ(info.SupportsTextureFormat(TextureFormat::ASTC_RGBA_6x6),
            caps.HasExtension("GL_KHR_texture_compression_astc_ldr"));
  EXPECT_FALSE(info.SupportsTextureFormat(TextureFormat::DXT5Crunched));
}

}  // namespace
