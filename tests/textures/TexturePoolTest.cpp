/*
 * Checks a texture pool whose state is static, judging it by pointer identity, by its lists of
 * handed-out and idle textures and by the warnings it logs. A texture goes from Get to the
 * handed-out list, from Recycle to the idle list, and from there either back out through Get or to
 * its end in Clear. Because that state outlives a test, the fixture empties both lists after each
 * one. Log captures start only after the setup calls, so they hold just the messages of the calls
 * being checked.
 */
#include <gtest/gtest.h>

#include "engine/Texture2D.h"
#include "support/TestSupport.h"
#include "textures/TexturePool.h"

namespace {

using engine::TextureFormat;
using qz::TexturePool;
using testsupport::LogCapture;

class TexturePoolTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto texture : TexturePool::usingTextures()) TexturePool::Recycle(texture);
    // Clear destroys idle textures only, so it has to come after the recycling.
    TexturePool::Clear();
  }
};

TEST_F(TexturePoolTest, AFittingTextureComesBackUnchangedAndSilently) {
  auto texture = TexturePool::Get(nullptr, 64, 32, TextureFormat::RGB565);
  EXPECT_EQ(texture->filterMode(), engine::FilterMode::Point);
  EXPECT_EQ(texture->mipmapCount(), 1);
  LogCapture log;
  EXPECT_EQ(TexturePool::Get(texture, 64, 32, TextureFormat::RGB565), texture);
  EXPECT_TRUE(log.Messages().empty());
  EXPECT_EQ(TexturePool::usingTextures().size(), 1u);
}

TEST_F(TexturePoolTest, AnotherSizeRecyclesAndReusesAnIdleTextureOfTheRequestedSize) {
  auto small = TexturePool::Get(nullptr, 16, 16, TextureFormat::RGB565);
  auto large = TexturePool::Get(nullptr, 64, 64, TextureFormat::RGB565);
  TexturePool::Recycle(large);
  LogCapture log;
  auto got = TexturePool::Get(small, 64, 64, TextureFormat::RGB565);
  EXPECT_EQ(got, large);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Recycle Texture !! 16 * 16 RGB565"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Get Recycled Texture !! 64 * 64 RGB565"));
  auto other = TexturePool::Get(nullptr, 64, 64, TextureFormat::RGBA32);
  EXPECT_NE(other, small) << "the format must match too";
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Get New Texture !! 64 * 64 RGBA32"));
  // The reuse took large out of the idle list again, which leaves small, recycled in exchange for
  // it.
  EXPECT_EQ(TexturePool::poolTextures(), (std::vector<std::shared_ptr<engine::Texture2D>>{small}));
}

TEST_F(TexturePoolTest, RecyclingTwiceKeepsOneEntryAndClearSparesHandedOutTextures) {
  auto idle = TexturePool::Get(nullptr, 8, 8, TextureFormat::RGB24);
  auto busy = TexturePool::Get(nullptr, 8, 8, TextureFormat::RGB24);
  TexturePool::Recycle(idle);
  TexturePool::Recycle(idle);
  TexturePool::Recycle(nullptr);
  EXPECT_EQ(TexturePool::poolTextures().size(), 1u);
  TexturePool::Clear();
  EXPECT_TRUE(idle->destroyed());
  EXPECT_FALSE(busy->destroyed());
  EXPECT_TRUE(TexturePool::poolTextures().empty());
}

}  // namespace
