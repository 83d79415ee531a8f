/*
 * Builds asset bundles, reads them back and checks the result, from the raw file format up to
 * decoded objects. AssetBundleFile::Write turns named byte inputs into one file, and AssetBundle
 * loads it from disk or memory and hands out assets by full name or key; Parse is also tested
 * directly on damaged bytes. Sprites and data assets name other assets of their bundle, so one
 * load can lead to another. The fixture registers WordList first, because a data asset is built by
 * the factory registered under its type name.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "engine/AssetBundle.h"
#include "engine/DataAsset.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/AudioClip.h"
#include "engine/Prefab.h"
#include "engine/Sprite.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"

namespace {

using engine::AssetBundle;
using engine::AssetBundleFile;
using engine::AssetKind;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The sides differ so that a swapped width and height would show; a sprite without a rectangle is
// expected to span these 2 by 3 pixels.
Bytes SmallPng() {
  auto texture = engine::Texture2D::Create(2, 3);
  texture->SetPixel(1, 2, engine::Color{1, 0, 0, 1});
  return texture->EncodeToPNG();
}

// A data asset type of the tests: a list of words and one referenced asset.
struct WordList : engine::DataAsset {
  std::vector<std::string> words;
  std::shared_ptr<engine::Object> picture;
};

// Registers the factory that builds a WordList from its JSON. The words are required, as at()
// throws when the key is absent, while picture is optional. The resolver turns an asset name into
// an object and may give null, as it does for a self reference.
void RegisterWordList() {
  engine::DataAsset::RegisterType("WordList", [](const nlohmann::json& data, const engine::AssetResolver& resolve) {
    auto list = std::make_shared<WordList>();
    list->words = data.at("words").get<std::vector<std::string>>();
    if (data.contains("picture")) list->picture = resolve(data["picture"].get<std::string>());
    return list;
  });
}

// A RIFF WAVE file of PCM samples; extra chunks before "data" when asked.
Bytes Wave(int channels, int bitsPerSample, const std::vector<std::int16_t>& samples, bool withListChunk = false) {
  Bytes data;
  for (std::int16_t sample : samples) {
    // An 8-bit sample is one unsigned byte, so 128 is the middle level. Other depths are written
    // as two bytes, low byte first, even when the header says 24 bits.
    if (bitsPerSample == 8) {
      data.push_back(static_cast<std::uint8_t>(sample));
    } else {
      data.push_back(static_cast<std::uint8_t>(sample & 0xff));
      data.push_back(static_cast<std::uint8_t>((sample >> 8) & 0xff));
    }
  }
  Bytes out;
  auto tag = [&](const char* text) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(text[i])); };
  auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i))); };
  auto u16 = [&](std::uint16_t v) { out.push_back(static_cast<std::uint8_t>(v)); out.push_back(static_cast<std::uint8_t>(v >> 8)); };
  tag("RIFF");
  // The total size stays zero, as do the byte rate and block alignment below. Clips built here
  // must still decode, so the decoder may not depend on these fields.
  u32(0);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);
  u16(static_cast<std::uint16_t>(channels));
  u32(22050);
  u32(0);
  u16(0);
  u16(static_cast<std::uint16_t>(bitsPerSample));
  if (withListChunk) {
    tag("LIST");
    // RIFF chunks start at even offsets: the size says 3, yet four bytes follow, the last being
    // padding. A reader that skipped only 3 would miss the data tag by one byte.
    u32(3);
    for (char c : {'a', 'b', 'c', '\0'}) out.push_back(static_cast<std::uint8_t>(c));
  }
  tag("data");
  u32(static_cast<std::uint32_t>(data.size()));
  for (std::uint8_t byte : data) out.push_back(byte);
  return out;
}

std::vector<AssetBundleFile::Input> SampleAssets() {
  return {
      {"Data/table.bytes", AssetKind::Text, Bytes{0, 1, 2, 255}},
      {"UI/logo.png", AssetKind::Texture, SmallPng()},
      {"UI/main_panel.prefab", AssetKind::SceneTemplate, BytesOf(R"({"name": "MainPanel", "children": [{"name": "Title"}]})")},
      {"UI/words.asset", AssetKind::Data, BytesOf(R"({"type": "WordList", "words": ["a", "b"], "picture": "logo"})")},
  };
}

class AssetBundleTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterWordList(); }

  // Goes through a real file, which stays in the temporary folder so that a test can open it
  // again.
  std::shared_ptr<AssetBundle> LoadSample() {
    const auto path = dir / "ui.unity3d";
    const Bytes bytes = AssetBundleFile::Write("ui", {"common"}, SampleAssets());
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    return AssetBundle::LoadFromFile(path);
  }

  engine::FrameLoop loop;
  testsupport::TempDir dir;
};

TEST_F(AssetBundleTest, LoadsEveryKindByFullNameOrKey) {
  auto bundle = LoadSample();
  ASSERT_NE(bundle, nullptr);
  EXPECT_EQ(bundle->name(), "ui");
  EXPECT_EQ(bundle->dependencies(), std::vector<std::string>{"common"});
  EXPECT_EQ(bundle->GetAllAssetNames().size(), 4u);

  auto table = bundle->LoadAsset<engine::TextAsset>("Data/table.bytes");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->name(), "table");
  EXPECT_EQ(Bytes(table->bytes().begin(), table->bytes().end()), (Bytes{0, 1, 2, 255}));

  auto logo = bundle->LoadAsset<engine::Texture2D>("logo");
  ASSERT_NE(logo, nullptr);
  EXPECT_EQ(logo->width(), 2);
  EXPECT_EQ(logo->height(), 3);

  auto panel = bundle->LoadAsset<engine::Prefab>("main_panel");
  ASSERT_NE(panel, nullptr);
  auto instance = panel->Instantiate();
  EXPECT_EQ(instance->name(), "MainPanel");
  EXPECT_EQ(instance->transform()->childCount(), 1);

  auto words = bundle->LoadAsset<WordList>("words");
  ASSERT_NE(words, nullptr);
  EXPECT_EQ(words->words, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(words->picture, logo) << "references resolve to the bundle's own loaded asset";

  EXPECT_EQ(bundle->LoadAsset("logo"), logo) << "a second load hands out the same object";
  EXPECT_EQ(bundle->LoadAsset("missing"), nullptr);
}

TEST_F(AssetBundleTest, SpritesFindTheirTextureAndClipsDecodeTheirSamples) {
  // The sprites name their texture once by key and once by full name. The star's rectangle covers
  // 1 to 2 across and 1 to 3 in height, so it just touches the edges of the 2 by 3 picture.
  auto bundle = AssetBundle::LoadFromMemory(AssetBundleFile::Write(
      "media", {},
      {{"atlas.png", AssetKind::Texture, SmallPng()},
       {"icons/star.sprite", AssetKind::Sprite, BytesOf(R"({"texture": "atlas", "rect": [1, 1, 1, 2], "pivot": [0, 1]})")},
       {"icons/whole.sprite", AssetKind::Sprite, BytesOf(R"({"texture": "atlas.png"})")},
       {"click.wav", AssetKind::AudioClip, Wave(2, 16, {0, 16384, -32768, 32767}, true)},
       {"beep.wav", AssetKind::AudioClip, Wave(1, 8, {128, 255, 0})}}));
  ASSERT_NE(bundle, nullptr);
  auto star = bundle->LoadAsset<engine::Sprite>("star");
  ASSERT_NE(star, nullptr);
  EXPECT_EQ(star->texture(), bundle->LoadAsset("atlas"));
  EXPECT_EQ(star->rect(), (engine::Rect{1, 1, 1, 2}));
  EXPECT_EQ(star->pivot().y, 1.0f);
  auto whole = bundle->LoadAsset<engine::Sprite>("whole");
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->rect(), (engine::Rect{0, 0, 2, 3}));

  auto click = bundle->LoadAsset<engine::AudioClip>("click");
  ASSERT_NE(click, nullptr);
  EXPECT_EQ(click->channels(), 2);
  EXPECT_EQ(click->samples(), 2);
  EXPECT_EQ(click->frequency(), 22050);
  // The buffer holds 2 samples for each of 2 channels, interleaved. Each 16-bit value is divided
  // by 32768: 16384 becomes 0.5 and -32768 becomes -1, while 32767 stays just under 1.
  std::vector<float> samples(4);
  click->GetData(samples, 0);
  EXPECT_EQ(samples, (std::vector<float>{0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}));
  auto beep = bundle->LoadAsset<engine::AudioClip>("beep");
  ASSERT_NE(beep, nullptr);
  EXPECT_EQ(beep->samples(), 3);
}

TEST_F(AssetBundleTest, BrokenSpritesAndClipsAreRefusedWithTheirFault) {
  testsupport::LogCapture log;
  // Four 16-bit samples make 8 data bytes; cutting 3 leaves 5 while the chunk size still says 8.
  Bytes truncated = Wave(1, 16, {1, 2, 3, 4});
  truncated.resize(truncated.size() - 3);
  struct Case {
    const char* name;
    AssetKind kind;
    Bytes bytes;
    // A piece of the expected log message. The log gathers over the whole test, so each case needs
    // words that no other case produces.
    const char* reason;
  } cases[] = {
      {"nowhere.sprite", AssetKind::Sprite, BytesOf(R"({"texture": "missing"})"), "texture missing not found"},
      {"outside.sprite", AssetKind::Sprite, BytesOf(R"({"texture": "atlas", "rect": [0, 0, 9, 9]})"), "leaves its"},
      {"short.sprite", AssetKind::Sprite, BytesOf(R"({"texture": "atlas", "rect": [0, 0]})"), "\"rect\" is not an array"},
      {"riff.wav", AssetKind::AudioClip, BytesOf("RIFX"), "not a RIFF file"},
      {"truncated.wav", AssetKind::AudioClip, truncated, "chunk runs past the end"},
      {"deep.wav", AssetKind::AudioClip, Wave(1, 24, {1, 2, 3}), "24-bit samples are not supported"},
      {"silent.wav", AssetKind::AudioClip, Wave(2, 16, {1}), "no whole sample frame"},
  };
  // The valid texture comes along so that the rectangle cases get past the texture lookup and fail
  // at their rectangle.
  std::vector<AssetBundleFile::Input> assets = {{"atlas.png", AssetKind::Texture, SmallPng()}};
  for (const auto& c : cases) assets.push_back({c.name, c.kind, c.bytes});
  auto bundle = AssetBundle::LoadFromMemory(AssetBundleFile::Write("broken", {}, assets));
  // Faulty assets do not stop the bundle itself from loading; each gives null when it is asked
  // for.
  ASSERT_NE(bundle, nullptr);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bundle->LoadAsset(c.name), nullptr);
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.reason));
  }
}

TEST_F(AssetBundleTest, AsynchronousLoadsFinishInALaterFrame) {
  auto bundle = LoadSample();
  ASSERT_NE(bundle, nullptr);
  auto one = bundle->LoadAssetAsync("table");
  auto all = bundle->LoadAllAssetsAsync();
  EXPECT_FALSE(one->isDone());
  EXPECT_FALSE(all->isDone());
  // Both requests were made before any frame ran, and this single step must finish them both.
  loop.Step();
  ASSERT_TRUE(one->isDone());
  ASSERT_TRUE(all->isDone());
  ASSERT_NE(one->asset(), nullptr);
  EXPECT_EQ(one->asset()->name(), "table");
  EXPECT_EQ(all->allAssets().size(), 4u);

  auto created = AssetBundle::LoadFromFileAsync(dir / "ui.unity3d");
  EXPECT_FALSE(created->isDone());
  ASSERT_TRUE(loop.StepUntil([&] { return created->isDone(); }, 5));
  EXPECT_NE(created->assetBundle(), nullptr);
}

TEST_F(AssetBundleTest, UnloadKeepsOrDestroysTheAssetsTakenFromIt) {
  for (bool unloadAll : {false, true}) {
    SCOPED_TRACE(unloadAll ? "unload all objects" : "keep loaded objects");
    auto bundle = LoadSample();
    auto logo = bundle->LoadAsset("logo");
    ASSERT_NE(logo, nullptr);
    bundle->Unload(unloadAll);
    EXPECT_FALSE(bundle->isLoaded());
    // The test still holds logo, so the pointer stays non-null either way and only destroyed()
    // tells the two modes apart.
    EXPECT_EQ(logo->destroyed(), unloadAll);
    EXPECT_EQ(bundle->LoadAsset("table"), nullptr) << "an unloaded bundle gives nothing";
    // The bundle pointer is still held here, so it is Unload, not the end of the pointer, that
    // takes the bundle off this list.
    EXPECT_TRUE(AssetBundle::GetAllLoadedAssetBundles().empty());
  }
}

TEST_F(AssetBundleTest, AssetsThatCannotBeDecodedAreLoggedAndGiveNothing) {
  testsupport::LogCapture log;
  auto bundle = AssetBundle::LoadFromMemory(AssetBundleFile::Write(
      "bad", {},
      {{"broken.png", AssetKind::Texture, BytesOf("not a png")},
       {"broken.prefab", AssetKind::SceneTemplate, BytesOf("[1, 2")},
       {"unknown.asset", AssetKind::Data, BytesOf(R"({"type": "Nobody"})")}}));
  ASSERT_NE(bundle, nullptr);
  // Two entries share the key broken, so the prefab is asked for by its full name. Its JSON ends
  // before the closing bracket.
  for (const char* name : {"broken", "broken.prefab", "unknown"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(bundle->LoadAsset(name), nullptr);
  }
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "broken.png"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "unknown type Nobody"));
}

TEST_F(AssetBundleTest, ASelfReferenceEndsWithAnErrorInsteadOfRecursing) {
  testsupport::LogCapture log;
  auto bundle = AssetBundle::LoadFromMemory(AssetBundleFile::Write(
      "loop", {}, {{"self.asset", AssetKind::Data, BytesOf(R"({"type": "WordList", "words": [], "picture": "self"})")}}));
  // The outer load succeeds: only the inner request, for the asset still being built, gives null.
  // Without that stop each load would start the next one without end.
  auto self = bundle->LoadAsset<WordList>("self");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->picture, nullptr);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "refers to itself"));
}

// The reader of outside bytes: every fault fails cleanly with its offset.
TEST(AssetBundleFileTest, MalformedFilesAreRefusedWithTheFault) {
  const Bytes good = AssetBundleFile::Write("b", {"dep"}, {{"a.txt", AssetKind::Text, BytesOf("hello")}});
  // Returns a copy with bytes overwritten in place, so its length stays the same. The offset plus
  // the values must stay within the 43 bytes of good, as the copy does not grow.
  auto patched = [&](std::size_t offset, std::initializer_list<std::uint8_t> values) {
    Bytes bytes = good;
    std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return bytes;
  };
  // Layout of good: magic 0-3, version 4-5, flags 6-7, name 8-10, dependency
  // count 11-12, "dep" 13-17, asset count 18-21, entry 22-37, data 38-42.
  struct Case {
    // Within the entry, the name length and a.txt come first, then the kind at 29, the data offset
    // at 30 and the size at 34. A size of 6 overruns the 5 bytes of hello by one, and a cut after
    // 36 bytes leaves two of the size's four.
    const char* what;
    Bytes bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "magic"},
      {"other magic", patched(0, {'Q', 'Z', 'A', 'C'}), "not an asset bundle"},
      {"newer version", patched(4, {2, 0}), "unsupported version 2"},
      {"name past the end", patched(8, {0xff, 0xff}), "bundle name needs 65535 bytes"},
      {"huge dependency count", patched(11, {0xff, 0xff}), "dependency count larger"},
      {"huge asset count", patched(18, {0xff, 0xff, 0xff, 0x7f}), "asset count larger"},
      {"unknown kind", patched(29, {9}), "unknown kind 9"},
      {"data past the end", patched(34, {6, 0, 0, 0}), "runs past the data section"},
      {"offset past the end", patched(30, {0xff, 0xff, 0xff, 0xff}), "runs past the data section"},
      {"truncated table", Bytes(good.begin(), good.begin() + 36), "asset size needs 4 bytes, 2 left"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      AssetBundleFile::Parse(c.bytes, "test.unity3d");
      ADD_FAILURE() << "accepted";
    } catch (const engine::AssetBundleFormatError& failure) {
      EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find("test.unity3d at offset"), std::string::npos) << failure.what();
    }
  }
  // The unpatched file must pass, otherwise the refusals above would prove nothing about the
  // patches.
  EXPECT_NO_THROW(AssetBundleFile::Parse(good, "good"));
}

TEST(AssetBundleFileTest, WriterRefusesRepeatedAndEmptyNames) {
  EXPECT_THROW(AssetBundleFile::Write("b", {}, {{"a", AssetKind::Text, {}}, {"a", AssetKind::Text, {}}}),
               engine::AssetBundleFormatError);
  EXPECT_THROW(AssetBundleFile::Write("b", {}, {{"", AssetKind::Text, {}}}), engine::AssetBundleFormatError);
}

TEST(AssetBundleFileTest, KindsAndKeysFollowTheFileName) {
  EXPECT_EQ(AssetBundleFile::KindOfFileName("a/B.PNG"), AssetKind::Texture);
  EXPECT_EQ(AssetBundleFile::KindOfFileName("x.sprite"), AssetKind::Sprite);
  EXPECT_EQ(AssetBundleFile::KindOfFileName("x.wav"), AssetKind::AudioClip);
  EXPECT_EQ(AssetBundleFile::KindOfFileName("x.prefab"), AssetKind::SceneTemplate);
  EXPECT_EQ(AssetBundleFile::KindOfFileName("x.asset"), AssetKind::Data);
  EXPECT_EQ(AssetBundleFile::KindOfFileName("x.bytes"), AssetKind::Text);
  EXPECT_EQ(AssetBundleFile::KeyOf("Assets/UI/main_panel.asset"), "main_panel");
  EXPECT_EQ(AssetBundleFile::KeyOf("plain"), "plain");
  // A key drops the folders and the extension, but here nothing stands before the dot, so the
  // whole file name stays and the key is not empty.
  EXPECT_EQ(AssetBundleFile::KeyOf("a/.hidden"), ".hidden");
}

}  // namespace
