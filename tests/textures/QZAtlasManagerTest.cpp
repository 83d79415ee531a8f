// The atlas manager: its table of sprites by atlas and name, and its load of
// the asset "Atlas" through the resource manager's request queue.
#include "textures/QZAtlasManager.h"

#include <gtest/gtest.h>

#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "textures/TextureFixture.h"

namespace {

using AM = qz::QZAtlasManager;

// Exercises the static sprite table by handing hand-built atlases straight to LoadAtlasCallback,
// or by writing an asset file, calling Initialize and stepping the frame loop until the
// initialized flag is set. Get then looks sprites up by atlas and name. The instance, the table
// and the flag are static and outlive a test, so the fixture empties them around each one.
// Refusals of malformed assets are checked on FromJson directly, with a resolver that stands in
// for the asset loader.
std::shared_ptr<engine::Sprite> NamedSprite(const std::shared_ptr<engine::Texture2D>& texture, const std::string& name,
                                            float x) {
  auto sprite = engine::Sprite::Create(texture, {x, 0, 2, 2});
  sprite->set_name(name);
  return sprite;
}

class QZAtlasManagerTest : public texturetest::TextureFixture {
 protected:
  void SetUp() override {
    TextureFixture::SetUp();
    // Delivering a null atlas is how the table and the instance are emptied. It also marks the
    // load as finished, so the flag has to be lowered afterwards, not before.
    AM::LoadAtlasCallback("Atlas", nullptr, {});
    AM::initialized = false;
  }
  void TearDown() override {
    // Drops the sprites the static table still holds, so that they do not outlast the test.
    AM::LoadAtlasCallback("Atlas", nullptr, {});
    TextureFixture::TearDown();
  }
  std::shared_ptr<engine::Texture2D> texture_ = engine::Texture2D::Create(8, 8);
};

TEST_F(QZAtlasManagerTest, TheFirstSpriteOfANameWinsWithinItsAtlas) {
  auto atlas = std::make_shared<AM>();
  auto first = NamedSprite(texture_, "icon", 0);
  atlas->Add("Common", first);
  // The same pair of atlas and name again, with a different rectangle; the table must keep the
  // first sprite and ignore this one.
  atlas->Add("Common", NamedSprite(texture_, "icon", 2));
  auto other = NamedSprite(texture_, "icon", 4);
  // The key includes the atlas, so "icon" in Battle does not collide with "icon" in Common.
  atlas->Add("Battle", other);
  atlas->atlasNames.push_back("Orphan");  // a name without a sprite is no pair
  AM::LoadAtlasCallback("Atlas", atlas, {});
  EXPECT_TRUE(AM::initialized);
  EXPECT_EQ(AM::instance, atlas);
  EXPECT_EQ(AM::Get("Common", "icon"), first);
  EXPECT_EQ(AM::Get("Battle", "icon"), other);
  EXPECT_FALSE(AM::Get("Orphan", "icon"));
  EXPECT_FALSE(AM::Get("Common", "missing"));
  // A sprite name alone, without its atlas, finds nothing, although two atlases hold an "icon".
  EXPECT_FALSE(atlas->Item("icon"));
}

TEST_F(QZAtlasManagerTest, AFailedLoadLeavesAnEmptyTableButCountsAsLoaded) {
  auto atlas = std::make_shared<AM>();
  atlas->Add("Common", NamedSprite(texture_, "icon", 0));
  AM::LoadAtlasCallback("Atlas", atlas, {});
  // A null result replaces the atlas loaded before it, so no sprite of the earlier one remains
  // reachable.
  AM::LoadAtlasCallback("Atlas", nullptr, {});
  EXPECT_TRUE(AM::initialized);
  EXPECT_FALSE(AM::instance);
  EXPECT_TRUE(AM::spriteTable.empty());
  // The delivered asset is a texture, which must count as a failed load and not be taken for an
  // atlas.
  AM::LoadAtlasCallback("Atlas", texture_, {});  // an asset of another kind
  EXPECT_FALSE(AM::instance);
}

TEST_F(QZAtlasManagerTest, InitializeLoadsTheAtlasAssetThroughTheRequestQueue) {
  auto png = engine::Texture2D::Create(16, 8)->EncodeToPNG();
  texturetest::WriteBytes(builtin_.path() / "Common.png", png);
  // atlasNames and sprites are matched by position, hence "Common" twice for two sprites. The
  // second sprite leaves out border and pivot, which are therefore optional.
  const std::string asset = R"({"type": "QZAtlasManager", "atlasNames": ["Common", "Common"],
    "sprites": [{"name": "ok", "texture": "Common", "rect": [0, 0, 4, 4], "border": [1, 1, 1, 1], "pivot": [0.5, 0.5]},
                {"name": "no", "texture": "Common", "rect": [4, 0, 4, 4]}]})";
  testsupport::WriteFile(builtin_.path() / "FirstPack" / "R_Atlas.asset", asset);
  AM::Initialize();
  // Initialize only queues the request; the result arrives while the loop is stepped.
  EXPECT_FALSE(AM::initialized);
  EXPECT_FALSE(AM::Get("Common", "ok"));  // not before the load has completed
  ASSERT_TRUE(loop_.StepUntil([] { return AM::initialized; }));
  auto ok = AM::Get("Common", "ok");
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->texture()->width(), 16);
  EXPECT_EQ(ok->border(), (engine::Vector4{1, 1, 1, 1}));
  EXPECT_EQ(AM::Get("Common", "no")->rect().x, 4);
}

// "Atlas" among the built-in resources, or nothing for none.
struct FailedLoadCase {
  // Also supplies the name of the test case, through CaseName.
  const char* what;
  const char* asset;
};

class QZAtlasManagerFailedLoad : public QZAtlasManagerTest, public ::testing::WithParamInterface<FailedLoadCase> {};

// A sprite is loaded first, so the empty table at the end proves that the failure cleared it and
// not merely that nothing was ever there.
TEST_P(QZAtlasManagerFailedLoad, StillEndsTheLoadWithAnEmptyTable) {
  auto earlier = std::make_shared<AM>();
  earlier->Add("Common", NamedSprite(texture_, "icon", 0));
  AM::LoadAtlasCallback("Atlas", earlier, {});
  if (GetParam().asset) testsupport::WriteFile(builtin_.path() / "FirstPack" / "R_Atlas.asset", GetParam().asset);
  engine::Resources::Clear();  // nothing kept from another test's built-in folder
  testsupport::LogCapture log;
  AM::Initialize();
  // The callback above raised the flag, so Initialize itself must have lowered it; otherwise the
  // wait below would end at once.
  EXPECT_FALSE(AM::initialized);
  ASSERT_TRUE(loop_.StepUntil([] { return AM::initialized; }));
  EXPECT_FALSE(AM::instance);
  EXPECT_TRUE(AM::spriteTable.empty());
  EXPECT_FALSE(AM::Get("Common", "icon"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Load \"Atlas\" Fail !! Asset Not Found In Bundle."));
}

// In the second case the asset file exists, but its sprite names a texture that cannot be found,
// and the whole load fails with the same message as for an absent asset.
INSTANTIATE_TEST_SUITE_P(
    Table, QZAtlasManagerFailedLoad,
    ::testing::Values(FailedLoadCase{"in no bundle nor built in", nullptr},
                      FailedLoadCase{"its texture missing", R"({"type": "QZAtlasManager", "atlasNames": ["Common"],
                        "sprites": [{"name": "icon", "texture": "Nowhere", "rect": [0, 0, 2, 2]}]})"}),
    [](const auto& info) { return testsupport::CaseName(info.param.what); });

TEST_F(QZAtlasManagerTest, AnAssetWhoseSpritesLeaveTheirTextureIsRefused) {
  // Answers every texture name with the 8x8 texture, so only the rectangles and the list lengths
  // decide the outcome.
  engine::AssetResolver resolve = [this](std::string_view) { return texture_; };
  // In these nested braces a list of pairs that begin with a string becomes a JSON object, any
  // other list an array. The extra pair of braces around the sprite is what makes "sprites" an
  // array of one object.
  nlohmann::json asset = {{"type", "QZAtlasManager"},
                          {"atlasNames", {"A"}},
                          {"sprites", {{{"name", "s"}, {"texture", "t"}, {"rect", {6, 6, 4, 4}}}}}};
  EXPECT_THROW(AM::FromJson(asset, resolve), std::exception);
  // The rectangle before reached from 6 to 10 on both axes, past the edge at 8; this one fits.
  asset["sprites"][0]["rect"] = {0, 0, 4, 4};
  EXPECT_EQ(AM::FromJson(asset, resolve)->sprites.size(), 1u);
  // Two atlas names now face one sprite, and lists of unequal length are refused.
  asset["atlasNames"].push_back("B");
  EXPECT_THROW(AM::FromJson(asset, resolve), std::runtime_error);
  EXPECT_THROW(AM::FromJson(asset, nullptr), std::runtime_error);
}

}  // namespace
