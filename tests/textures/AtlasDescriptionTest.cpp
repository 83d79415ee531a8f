// Atlas descriptions, as bundles turn them into the atlas manager's asset.
#include "textures/formats/AtlasDescription.h"

#include <gtest/gtest.h>

#include "engine/Texture2D.h"

namespace {

using nlohmann::json;
using qz::AtlasDescription;

// Packs the JSON as a text asset, the form in which a bundle holds a description before
// conversion.
engine::AssetBundleFile::Input Description(const std::string& name, const json& content) {
  std::string text = content.dump();
  return {name, engine::AssetKind::Text, std::vector<std::uint8_t>(text.begin(), text.end())};
}

// The nested braces make an object whose "atlases" is an array with one atlas. The texture name is
// derived from the atlas name, so "Common" refers to "Common_tex".
json Atlas(const std::string& name, const json& sprites) {
  return {{"atlases", {{{"name", name}, {"texture", name + "_tex"}, {"sprites", sprites}}}}};
}

TEST(AtlasDescription, EveryDescriptionOfABundleBecomesOneAtlasAsset) {
  std::vector<engine::AssetBundleFile::Input> assets{
      {"UI/logo.png", engine::AssetKind::Texture, {}},
      Description("UI/Common.atlas", Atlas("Common", {{{"name", "a"}, {"rect", {0, 0, 2, 2}}}})),
      Description("UI/Battle.atlas", Atlas("Battle", {{{"name", "b"}, {"rect", {1, 1, 2, 3}}, {"border", {1, 0, 1, 0}}}}))};
  // The list is changed in place: the two descriptions give way to one asset behind the logo, so
  // three entries become two. Neither texture is in this bundle, and the sprites are accepted
  // without a size to compare them with.
  AtlasDescription::ConvertBundleAssets(assets);
  ASSERT_EQ(assets.size(), 2u);
  EXPECT_EQ(assets[1].name, "Atlas.asset");
  EXPECT_EQ(assets[1].kind, engine::AssetKind::Data);
  auto asset = json::parse(assets[1].data.begin(), assets[1].data.end());
  EXPECT_EQ(asset["type"], "QZAtlasManager");
  // The extra parentheses keep the commas inside the braces from splitting the macro's arguments.
  EXPECT_EQ(asset["atlasNames"], (json{"Common", "Battle"}));
  EXPECT_EQ(asset["sprites"][0]["texture"], "Common_tex");
  // Sprites of all atlases share one list in the order of the descriptions. The first gave no
  // border and gets four zeros.
  EXPECT_EQ(asset["sprites"][0]["border"], (json{0, 0, 0, 0}));
  EXPECT_EQ(asset["sprites"][1]["border"], (json{1, 0, 1, 0}));
  EXPECT_NO_THROW(AtlasDescription::CheckAtlasAsset(asset));
}

TEST(AtlasDescription, SpritesMustLieInsideTheirTextureOfTheSameBundle) {
  auto png = engine::Texture2D::Create(8, 4)->EncodeToPNG();
  auto bundle = [&](const json& rect) {
    return std::vector<engine::AssetBundleFile::Input>{
        {"UI/Common_tex.png", engine::AssetKind::Texture, png},
        Description("UI/Common.atlas", Atlas("Common", json::array({{{"name", "s"}, {"rect", rect}}})))};
  };
  // The texture is 8 wide. A sprite at x 4 with width 4 ends exactly at 8 and fits; at x 5 it
  // would end at 9. Each case builds its own list because the conversion changes it.
  auto inside = bundle({4, 0, 4, 4});
  EXPECT_NO_THROW(AtlasDescription::ConvertBundleAssets(inside));
  auto outside = bundle({5, 0, 4, 4});
  try {
    AtlasDescription::ConvertBundleAssets(outside);
    FAIL() << "accepted";
  } catch (const std::runtime_error& failure) {
    EXPECT_STREQ(failure.what(), "UI/Common.atlas: sprite s leaves its texture Common_tex of 8 x 4");
  }
}

TEST(AtlasDescription, ABundleWithoutDescriptionsIsLeftAlone) {
  std::vector<engine::AssetBundleFile::Input> assets{{"UI/logo.png", engine::AssetKind::Texture, {}}};
  AtlasDescription::ConvertBundleAssets(assets);
  EXPECT_EQ(assets.size(), 1u);
}

// One broken sprite and a part of the message it must cause.
struct FaultCase {
  json sprite;
  const char* message;
};

class DescriptionFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(DescriptionFaults, NameTheFileTheAtlasAndTheSprite) {
  // json::array keeps the single sprite inside a list; plain braces around one value can be taken
  // as the value itself.
  std::vector<engine::AssetBundleFile::Input> assets{Description("UI/Common.atlas", Atlas("Common", json::array({GetParam().sprite})))};
  try {
    AtlasDescription::ConvertBundleAssets(assets);
    FAIL() << "accepted";
  } catch (const std::runtime_error& failure) {
    // The text after "sprite " is left open here, since one of the cases has no name that could be
    // shown.
    EXPECT_NE(std::string(failure.what()).find("UI/Common.atlas: atlas Common: sprite "), std::string::npos) << failure.what();
    EXPECT_NE(std::string(failure.what()).find(GetParam().message), std::string::npos) << failure.what();
  }
}

// Each case breaks one rule. No texture is in the bundle, so a negative x must be refused by
// itself, without knowing the picture's size.
INSTANTIATE_TEST_SUITE_P(
    Table, DescriptionFaults,
    ::testing::Values(FaultCase{{{"rect", {0, 0, 1, 1}}}, "has no \"name\""},
                      FaultCase{{{"name", "s"}}, "needs \"rect\""},
                      FaultCase{{{"name", "s"}, {"rect", {0, 0, 0, 4}}}, "of no size"},
                      FaultCase{{{"name", "s"}, {"rect", {-1, 0, 2, 4}}}, "outside the texture"},
                      FaultCase{{{"name", "s"}, {"rect", {0, 0, 2, 4}}, {"border", {0, -1, 0, 0}}}, "negative"},
                      FaultCase{{{"name", "s"}, {"rect", {0, 0, 2, 4}}, {"pivot", {0.5}}}, "needs \"pivot\""}));

// Two kinds of wrong file are tried: text that is not JSON at all, and valid JSON that has no
// "atlases" at its root.
TEST(AtlasDescription, AFileThatIsNoDescriptionIsRefused) {
  std::vector<engine::AssetBundleFile::Input> assets{{"x.atlas", engine::AssetKind::Text, {'{', 'x'}}};
  EXPECT_THROW(AtlasDescription::ConvertBundleAssets(assets), std::runtime_error);
  assets = {Description("y.atlas", json{{"sprites", json::array()}})};
  EXPECT_THROW(AtlasDescription::ConvertBundleAssets(assets), std::runtime_error);
}

}  // namespace
