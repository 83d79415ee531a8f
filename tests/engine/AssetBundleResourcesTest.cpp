/*
 * Checks loading by path from a folder of loose files, using a temporary folder as the built-in
 * root. The fixture writes a picture, two text assets and one file outside the root; the tests
 * load them through Resources, which keeps what it loaded until it is cleared or told to unload
 * what is unused. That store and the root path outlive a test, so SetUp and TearDown both reset
 * them.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/FrameLoop.h"
#include "engine/Resources.h"
#include "engine/Sprite.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"

namespace {

using engine::Resources;

class BuiltinResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The store is emptied before the root changes, since an object kept from another root could
    // be handed out for the same path.
    Resources::Clear();
    previousRoot = engine::Application::builtinResourcesPath();
    engine::Application::SetBuiltinResourcesPath(dir.path() / "builtin");
    std::filesystem::create_directories(dir.path() / "builtin" / "FirstPack");
    auto texture = engine::Texture2D::Create(4, 4);
    const auto png = texture->EncodeToPNG();
    testsupport::WriteFile(dir.path() / "builtin/FirstPack/R_Logo.png", std::string(png.begin(), png.end()));
    testsupport::WriteFile(dir.path() / "builtin/FirstPack/R_Intro.txt", "hello");
    // The length is given because the text begins with a zero byte; without it the string would be
    // empty.
    testsupport::WriteFile(dir.path() / "builtin/FirstPack/JMA_FIRSTPACK.bytes", std::string("\0\1\2", 3));
    // Lies one level above the root, so ../secret names a real file and a null result cannot come
    // from its absence.
    testsupport::WriteFile(dir.path() / "secret.txt", "outside");
  }
  void TearDown() override {
    Resources::Clear();
    engine::Application::SetBuiltinResourcesPath(previousRoot);
  }

  engine::FrameLoop loop;
  testsupport::TempDir dir;
  std::filesystem::path previousRoot;
};

TEST_F(BuiltinResourcesTest, LoadsByPathWithoutExtensionAndKeepsTheObject) {
  auto logo = Resources::Load<engine::Texture2D>("FirstPack/R_Logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width(), 4);
  EXPECT_EQ(logo->name(), "R_Logo");
  EXPECT_EQ(Resources::Load("FirstPack/R_Logo"), logo);

  auto intro = Resources::Load<engine::TextAsset>("FirstPack/R_Intro");
  ASSERT_NE(intro, nullptr);
  EXPECT_EQ(intro->text(), "hello");
  auto pack = Resources::Load<engine::TextAsset>("FirstPack/JMA_FIRSTPACK");
  ASSERT_NE(pack, nullptr);
  EXPECT_EQ(pack->bytes().size(), 3u);

  // The same path now gives a second object, because the type asked for takes part in the choice.
  auto logoSprite = Resources::Load<engine::Sprite>("FirstPack/R_Logo");
  ASSERT_NE(logoSprite, nullptr) << "a picture asked for as a sprite is a sprite of the whole picture";
  EXPECT_EQ(logoSprite->texture(), logo);
  EXPECT_EQ(logoSprite->rect(), (engine::Rect{0, 0, 4, 4}));
  EXPECT_EQ(Resources::Load<engine::Sprite>("FirstPack/R_Logo"), logoSprite);

  EXPECT_EQ(Resources::Load("FirstPack/R_Missing"), nullptr);
  EXPECT_EQ(Resources::Load<engine::TextAsset>("FirstPack/R_Logo"), nullptr) << "a picture is no text asset";
}

TEST_F(BuiltinResourcesTest, PathsThatLeaveTheFolderAreRefused) {
  testsupport::LogCapture log;
  for (const char* path : {"../secret", "/etc/passwd", "FirstPack/../../secret", ""}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Resources::Load(path), nullptr);
  }
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Built-in resource path refused"));
}

TEST_F(BuiltinResourcesTest, UnloadingUnusedAssetsDropsOnlyWhatNobodyHolds) {
  // Only a weak pointer is taken, so after this statement the store alone keeps the text alive.
  std::weak_ptr<engine::Object> dropped = Resources::Load("FirstPack/R_Intro");
  auto kept = Resources::Load("FirstPack/R_Logo");
  auto bundle = engine::AssetBundle::LoadFromMemory(engine::AssetBundleFile::Write(
      "b", {}, {{"a.txt", engine::AssetKind::Text, {1}}, {"b.txt", engine::AssetKind::Text, {2}}}));
  std::weak_ptr<engine::Object> droppedFromBundle = bundle->LoadAsset("a");
  auto keptFromBundle = bundle->LoadAsset("b");
  ASSERT_FALSE(dropped.expired());
  ASSERT_FALSE(droppedFromBundle.expired());

  auto operation = Resources::UnloadUnusedAssets();
  EXPECT_FALSE(operation->isDone()) << "the unloading finishes in a later frame";
  EXPECT_FALSE(dropped.expired());
  ASSERT_TRUE(loop.StepUntil([&] { return operation->isDone(); }, 5));
  EXPECT_TRUE(dropped.expired());
  EXPECT_TRUE(droppedFromBundle.expired());
  EXPECT_EQ(Resources::Load("FirstPack/R_Logo"), kept);
  EXPECT_EQ(bundle->LoadAsset("b"), keptFromBundle);
  // Only the logo counts: the intro was dropped, and the bundle's held asset is not part of this
  // number.
  EXPECT_EQ(Resources::loadedCount(), 1u);
}

}  // namespace
