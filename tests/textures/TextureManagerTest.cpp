// The texture manager: catalogues, the cache and its use tags, the UI pixel
// budget and the release rules.
#include <gtest/gtest.h>

#include "engine/Time.h"
#include "textures/TextureManager.h"
#include "textures/TextureFixture.h"

namespace {

using qz::ETextureUseType;
using qz::TextureManager;
using texturetest::Rgb24Record;
using TM = qz::TextureManager;

// Checks how pictures travel from pack files through the catalogues into one shared texture cache,
// and when they leave it again. Tests write packs into a temporary data folder and then call Init,
// which reads the indexes, so a pack has to exist before that call. Requests by name fill
// textureAssetDic, tag each entry with its uses and add to totalUICost; CheckTextureCost and
// ClearUseType take entries out. All of this state is static, and the base fixture resets it
// around each test.
class TextureManagerTest : public texturetest::TextureFixture {};

TEST_F(TextureManagerTest, ThePackReadLastWinsAndEntriesAreFoundIgnoringCase) {
  // Packs are read in the order of their file names, so the prefixes a_ and b_ decide which
  // "shared" survives.
  auto first = WritePack("a_first.jmg", {{"Shared.jpg", Rgb24Record(2, 2, 1)}, {"OnlyFirst.jpg", Rgb24Record(1, 1)}});
  auto second = WritePack("b_second.jmg", {{"shared.jpg", Rgb24Record(3, 3, 2)}});
  WritePack("alpha.pmg", {{"Icon.png", Rgb24Record(1, 1)}});
  testsupport::LogCapture log;
  TM::Init();

  // Three entries make two names, since "Shared" and "shared" count as one. Names are kept without
  // their extension.
  ASSERT_EQ(TM::jpgInfos.size(), 2u);
  EXPECT_EQ(TM::jpgInfos.at("SHARED").filePath, second.string());
  EXPECT_EQ(TM::jpgInfos.at("onlyfirst").filePath, first.string());
  EXPECT_EQ(TM::pngInfos.size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Load jpgInfos Counts 2"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Load bmpInfos Counts 0"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Load pngInfos Counts 1"));
  // The two versions differ in size, so a width of 3 proves that the picture really comes from the
  // second pack.
  EXPECT_EQ(TM::GetJpg(ETextureUseType::UI, "sHaReD")->width(), 3);
}

TEST_F(TextureManagerTest, ABrokenPackStopsItsFamilyButKeepsWhatWasRead) {
  WritePack("a.jmg", {{"kept.jpg", Rgb24Record(1, 1)}});
  auto broken = qz::PicturePack::Write({{"b1.jpg", Rgb24Record(1, 1)}, {"b2.jpg", Rgb24Record(1, 1)}});
  // Keeps the 2 leading bytes, the first 32-byte index entry and 10 of the 32 bytes of the second.
  broken.resize(2 + 32 + 10);  // the second entry is cut off
  texturetest::WriteBytes(data_.path() / "ETCJmg" / "b.jmg", broken);
  WritePack("c.jmg", {{"never.jpg", Rgb24Record(1, 1)}});
  testsupport::LogCapture log;
  TM::Init();

  EXPECT_TRUE(TM::jpgInfos.contains("kept"));
  // b1 is catalogued although its picture bytes were cut away too: Init reads the index only, and
  // pixels are read on request.
  EXPECT_TRUE(TM::jpgInfos.contains("b1"));
  // c.jmg comes after the broken pack in name order, and reading the family ends there.
  EXPECT_FALSE(TM::jpgInfos.contains("never"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "truncated index"));
  // The alpha family has no folder at all: logged, and Init goes on.
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Load pngInfos Counts 0"));
}

TEST_F(TextureManagerTest, ANameWithoutADotMakesThePackUnreadable) {
  auto bytes = qz::PicturePack::Write({{"good.jpg", Rgb24Record(1, 1)}, {"bad.jpg", Rgb24Record(1, 1)}});
  // Overwrites bytes 1 to 23 of the second index entry, which removes the dot from its name. The
  // entry keeps its full length, so the failure comes from the name and not from a truncated
  // index.
  std::fill(bytes.begin() + 2 + 32 + 1, bytes.begin() + 2 + 32 + 24, 'x');
  texturetest::WriteBytes(data_.path() / "ETCJmg" / "a.jmg", bytes);
  testsupport::LogCapture log;
  TM::Init();
  EXPECT_TRUE(TM::jpgInfos.contains("good"));
  EXPECT_EQ(TM::jpgInfos.size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "has no \".\""));
}

struct FoldCase {
  const char* operation;
  const char* name;
  // The exact key expected in textureAssetDic after the request.
  const char* cachedAs;
};

class NameFolding : public TextureManagerTest, public ::testing::WithParamInterface<FoldCase> {};

TEST_P(NameFolding, BitmapsAndAlphaPicturesUpperCaseANameStartingWithL) {
  const auto& c = GetParam();
  // The catalogue ignores case, so a name folded to LAMP still finds "lamp" in the pack.
  WritePack("p.jmg", {{"lamp.jpg", Rgb24Record(1, 1)}, {"Lamp2.jpg", Rgb24Record(1, 1)}});
  WritePack("p.pmg", {{"lamp.png", Rgb24Record(1, 1)}, {"Lamp2.png", Rgb24Record(1, 1)}});
  TM::Init();
  if (std::string(c.operation) == "GetJpg") {
    ASSERT_TRUE(TM::GetJpg(ETextureUseType::UI, c.name));
  } else {
    TM::SetPng(ETextureUseType::UI, c.name, NewWidget("w"));
  }
  // Exactly one picture was requested, so the first entry of the cache is the one to compare.
  ASSERT_EQ(TM::textureAssetDic.size(), 1u);
  EXPECT_EQ(TM::textureAssetDic.begin()->first, c.cachedAs);
}

// Only a small l at the start triggers the folding: "lamp" becomes "LAMP", while "Lamp2" stays as
// it is. GetJpg caches under the spelling it was given.
INSTANTIATE_TEST_SUITE_P(Table, NameFolding,
                         ::testing::Values(FoldCase{"SetPng", "lamp", "LAMP"}, FoldCase{"SetPng", "Lamp2", "Lamp2"},
                                           FoldCase{"GetJpg", "lamp", "lamp"}, FoldCase{"GetJpg", "LAMP", "LAMP"}));

TEST_F(TextureManagerTest, TheCacheComparesExactlyWhileTheCatalogueIgnoresCase) {
  WritePack("p.jmg", {{"lamp.jpg", Rgb24Record(1, 1)}});
  WritePack("p.pmg", {{"lamp.png", Rgb24Record(1, 1)}});
  TM::Init();
  TM::SetPng(ETextureUseType::UI, "lamp", NewWidget("w"));  // cached as LAMP
  auto jpg = TM::GetJpg(ETextureUseType::UI, "lamp");       // not that entry: read from the jpg pack
  ASSERT_TRUE(jpg);
  EXPECT_NE(jpg, TM::textureAssetDic.at("LAMP")->texture);
  EXPECT_EQ(TM::textureAssetDic.size(), 2u);
  // The cache is shared by all families and searched first, so asking for a jpg under the exact
  // key LAMP returns the texture that came from the png pack.
  EXPECT_EQ(TM::GetJpg(ETextureUseType::Scene, "LAMP"), TM::textureAssetDic.at("LAMP")->texture);
}

TEST_F(TextureManagerTest, OneTextureForEveryUseAndItsCostCountedOnce) {
  WritePack("p.jmg", {{"bg.jpg", Rgb24Record(4, 5)}});
  TM::Init();
  auto a = TM::GetJpg(ETextureUseType::UI, "bg");
  auto b = TM::GetJpg(ETextureUseType::Scene, "bg");
  auto c = TM::GetJpg(ETextureUseType::UI, "bg");
  EXPECT_EQ(a, b);
  EXPECT_EQ(a, c);
  // The cost is counted in pixels, 4 * 5 = 20. Neither the Scene request nor the second UI request
  // adds to it.
  EXPECT_EQ(TM::totalUICost, 20);
  // users is a set of use types: UI was asked for twice but appears once, next to Scene.
  EXPECT_EQ(TM::textureAssetDic.at("bg")->users.size(), 2u);
}

TEST_F(TextureManagerTest, PackTexturesCarryTheirFilterModeAndBias) {
  WritePack("p.jmg", {{"bg.jpg", Rgb24Record(2, 2)}});
  WritePack("p.pmg", {{"ui.png", Rgb24Record(2, 2)}, {"scene.png", Rgb24Record(2, 2)}});
  TM::Init();
  auto jpg = TM::GetJpg(ETextureUseType::UI, "bg");
  TM::SetPng(ETextureUseType::UI, "ui", NewWidget("a"));
  TM::SetPng(ETextureUseType::Scene, "scene", NewWidget("b"));
  std::shared_ptr<engine::Texture2D> single;
  // The callback runs before the call returns, which is why single can be checked without stepping
  // the frame loop.
  TM::GetPngSingleTexture("ui", [&](std::shared_ptr<engine::Texture2D> t) { single = t; });
  EXPECT_EQ(jpg->filterMode(), engine::FilterMode::Point);
  // For png pictures the use decides the filter: UI and single textures are trilinear, Scene is
  // point filtered, as is the jpg requested for UI.
  EXPECT_EQ(TM::textureAssetDic.at("ui")->texture->filterMode(), engine::FilterMode::Trilinear);
  EXPECT_EQ(TM::textureAssetDic.at("scene")->texture->filterMode(), engine::FilterMode::Point);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->filterMode(), engine::FilterMode::Trilinear);
  EXPECT_FLOAT_EQ(jpg->mipMapBias(), 1.0f);
  EXPECT_EQ(jpg->mipmapCount(), 1);
  EXPECT_EQ(jpg->format(), engine::TextureFormat::RGB24);
}

TEST_F(TextureManagerTest, SingleTexturesAreFreshEachTimeAndNeverCached) {
  WritePack("p.pmg", {{"ui.png", Rgb24Record(2, 2)}});
  TM::Init();
  std::vector<std::shared_ptr<engine::Texture2D>> got;
  auto keep = [&](std::shared_ptr<engine::Texture2D> t) { got.push_back(t); };
  TM::GetPngSingleTexture("ui", keep);
  TM::GetPngSingleTexture("ui", keep);
  ASSERT_EQ(got.size(), 2u);
  // Each call builds a new texture that belongs to the receiver; the cache neither supplies nor
  // keeps it.
  EXPECT_NE(got[0], got[1]);
  EXPECT_TRUE(TM::textureAssetDic.empty());
}

TEST_F(TextureManagerTest, NamesNoPackHoldsComeFromTheAssetLoaderOrAreReportedMissing) {
  // Written as a built-in resource and in no pack, so only the fallback to the asset loader can
  // find it.
  WriteBuiltinPicture("loose", 3, 2);
  TM::Init();
  auto loose = TM::GetJpg(ETextureUseType::UI, "loose");
  ASSERT_TRUE(loose);
  EXPECT_EQ(loose->width(), 3);
  // Pictures from the asset loader enter the cache just like those from packs.
  EXPECT_TRUE(TM::textureAssetDic.contains("loose"));

  testsupport::LogCapture log;
  EXPECT_FALSE(TM::GetJpg(ETextureUseType::UI, "nowhere"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Get Jpg Fail !! nowhere Not Found"));
  EXPECT_FALSE(TM::GetBmp(ETextureUseType::UI, "nobmp"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Get Bmp Fail !! nobmp Not Found"));
  TM::SetPng(ETextureUseType::UI, "nopng", NewWidget("w"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Get Png Fail !! nopng Not Found"));
  // A failed lookup must leave no empty entry behind, which later requests would take for a cached
  // picture.
  EXPECT_FALSE(TM::textureAssetDic.contains("nopng"));
}

// Init is not called, so the catalogues are empty and each name goes to the asset loader. The
// exact list at the end shows one answer per call, given in call order and without a frame being
// stepped.
TEST_F(TextureManagerTest, CallbacksAlwaysAnswerEvenForUnknownNames) {
  WriteBuiltinPicture("loose", 2, 2);
  std::vector<std::string> answers;
  auto* widget = NewWidget("w");
  TM::SetPngByCallBack(ETextureUseType::UI, "loose", widget, [&](bool ok) { answers.push_back(ok ? "png" : "nopng"); });
  TM::SetPngByCallBack(ETextureUseType::UI, "unknown", widget, [&](bool ok) { answers.push_back(ok ? "png" : "nopng"); });
  // The picture exists, but without a widget there is nothing to set, and the answer is false.
  TM::SetPngByCallBack(ETextureUseType::UI, "loose", nullptr, [&](bool ok) { answers.push_back(ok ? "png" : "nopng"); });
  TM::GetBmpByCallBack(ETextureUseType::UI, "loose", [&](auto t) { answers.push_back(t ? "bmp" : "nobmp"); });
  TM::GetBmpByCallBack(ETextureUseType::UI, "unknown", [&](auto t) { answers.push_back(t ? "bmp" : "nobmp"); });
  TM::GetPngSingleTexture("unknown", [&](auto t) { answers.push_back(t ? "single" : "nosingle"); });
  EXPECT_EQ(answers, (std::vector<std::string>{"png", "nopng", "nopng", "bmp", "nobmp", "nosingle"}));
  EXPECT_EQ(widget->texture(), TM::textureAssetDic.at("loose")->texture);
}

TEST_F(TextureManagerTest, ARecordThatDoesNotMatchItsFormatFailsToTheCaller) {
  auto record = Rgb24Record(4, 4);
  // A 4x4 picture in RGB24 needs 4 * 4 * 3 = 48 bytes; the record keeps its stated size but holds
  // only 10.
  record.data.resize(10);
  WritePack("p.jmg", {{"short.jpg", record}});
  // Init succeeds because it does not look at pixel data; the mismatch shows only when the picture
  // is requested.
  TM::Init();
  EXPECT_THROW(TM::GetJpg(ETextureUseType::UI, "short"), std::runtime_error);
  EXPECT_FALSE(TM::textureAssetDic.contains("short"));
}

struct BudgetCase {
  int graphicsMemory;
  // In pixels, the unit of totalUICost.
  std::int32_t budget;
};

class BudgetLevels : public TextureManagerTest, public ::testing::WithParamInterface<BudgetCase> {};

TEST_P(BudgetLevels, TheGraphicsMemoryLevelChoosesTheBudget) {
  // Has to be set before Init, which picks the budget from it. The fixture restores the saved
  // system info afterwards.
  engine::SystemInfo::Current().graphicsMemorySize = GetParam().graphicsMemory;
  // Until Init runs the budget is 0.
  EXPECT_EQ(TM::maxAssetSize, 0);
  TM::Init();
  EXPECT_EQ(TM::maxAssetSize, GetParam().budget);
}

// The steps lie at 500 and 900, and each is tested with the last value below it and the first
// value on it.
INSTANTIATE_TEST_SUITE_P(Table, BudgetLevels,
                         ::testing::Values(BudgetCase{0, 3145828}, BudgetCase{499, 3145828}, BudgetCase{500, 4194404},
                                           BudgetCase{899, 4194404}, BudgetCase{900, 5242980},
                                           BudgetCase{4096, 5242980}));

// Pictures of 100 pixels each, handed out one frame apart (older first).
class BudgetRelease : public TextureManagerTest {
 protected:
  // The base set-up comes first because it points the data folder at the temporary directory that
  // WritePack uses.
  void SetUp() override {
    TextureManagerTest::SetUp();
    WritePack("p.jmg", {{"a.jpg", Rgb24Record(10, 10)}, {"b.jpg", Rgb24Record(10, 10)}, {"c.jpg", Rgb24Record(10, 10)}});
    WritePack("p.pmg", {{"shown.png", Rgb24Record(10, 10)}, {"hidden.png", Rgb24Record(10, 10)}});
    TM::Init();
  }
  // Release goes by age, so pictures need different frames for their order to be defined.
  void NextFrame() { loop_.Step(); }
};

TEST_F(BudgetRelease, BelowTheBudgetNothingIsReleased) {
  TM::GetJpg(ETextureUseType::UI, "a");
  // One picture costs 10 * 10 = 100, just under this budget, so even an invisible one stays.
  TM::maxAssetSize = 101;
  TM::CheckTextureCost();
  EXPECT_TRUE(TM::textureAssetDic.contains("a"));
}

TEST_F(BudgetRelease, BeforeInitEveryInvisibleUiOnlyTextureGoes) {
  TM::GetJpg(ETextureUseType::UI, "a");
  TM::GetJpg(ETextureUseType::UI, "b");
  TM::SetPng(ETextureUseType::UI, "shown", NewWidget("shown"));
  // Puts back the budget that applies before Init, as the set-up has already called it. With 0 the
  // total can never fall below the budget, so whatever may be released is.
  TM::maxAssetSize = 0;
  testsupport::LogCapture log;
  TM::CheckTextureCost();
  EXPECT_FALSE(TM::textureAssetDic.contains("a"));
  EXPECT_FALSE(TM::textureAssetDic.contains("b"));
  EXPECT_TRUE(TM::textureAssetDic.contains("shown"));
  EXPECT_TRUE(log.Contains("UnUse : a"));
  // The picture on the active widget stays although its 100 pixels still exceed the budget.
  EXPECT_EQ(TM::totalUICost, 100);
}

TEST_F(BudgetRelease, OverBudgetTheOldestInvisibleGoFirstAndOtherUsesAreNeverTouched) {
  TM::GetJpg(ETextureUseType::UI, "a");
  // The second use protects the entry: a texture tagged with anything besides UI is passed over by
  // the budget check.
  TM::GetJpg(ETextureUseType::Scene, "a");  // also held by the scene
  NextFrame();
  TM::SetPng(ETextureUseType::UI, "hidden", NewWidget("hidden", false));  // its widget is inactive
  NextFrame();
  TM::GetJpg(ETextureUseType::UI, "b");
  NextFrame();
  TM::GetJpg(ETextureUseType::UI, "c");
  ASSERT_EQ(TM::totalUICost, 400);
  // The total is 400. The oldest entry, a, is skipped because the scene holds it; hidden goes next
  // and leaves 300, which is below 301, so b and c survive.
  TM::maxAssetSize = 301;  // releasing stops once the total is below the budget
  TM::CheckTextureCost();
  EXPECT_TRUE(TM::textureAssetDic.contains("a"));
  EXPECT_FALSE(TM::textureAssetDic.contains("hidden"));
  EXPECT_TRUE(TM::textureAssetDic.contains("b"));
  EXPECT_TRUE(TM::textureAssetDic.contains("c"));
  EXPECT_EQ(TM::totalUICost, 300);
  // Releasing a texture also takes it off the widget that referred to it. objects_[0] is that
  // widget's object, as no other was created here.
  EXPECT_FALSE(objects_[0]->GetComponent<engine::ui::RawImage>()->texture());

  TM::maxAssetSize = 50;  // only b and c can go; a is held by the scene
  TM::CheckTextureCost();
  EXPECT_TRUE(TM::textureAssetDic.contains("a"));
  EXPECT_FALSE(TM::textureAssetDic.contains("b"));
  EXPECT_FALSE(TM::textureAssetDic.contains("c"));
  EXPECT_EQ(TM::totalUICost, 100);  // still above: nothing else may go
}

TEST_F(BudgetRelease, ClearUseTypeDropsOnlyTexturesNobodyElseHolds) {
  TM::GetJpg(ETextureUseType::Scene, "a");
  TM::GetJpg(ETextureUseType::Scene, "b");
  TM::GetJpg(ETextureUseType::UI, "b");
  TM::GetJpg(ETextureUseType::Fight, "c");
  const auto uiCost = TM::totalUICost;
  // Removes the Scene tag everywhere: a had no other use and is dropped, b keeps its UI tag and
  // stays, and c was never tagged with Scene.
  TM::ClearUseType(ETextureUseType::Scene);
  EXPECT_FALSE(TM::textureAssetDic.contains("a"));
  ASSERT_TRUE(TM::textureAssetDic.contains("b"));
  EXPECT_EQ(TM::textureAssetDic.at("b")->users, std::set<ETextureUseType>{ETextureUseType::UI});
  EXPECT_TRUE(TM::textureAssetDic.contains("c"));
  EXPECT_EQ(TM::totalUICost, uiCost);
}

TEST_F(BudgetRelease, AWidgetShowingAnotherPictureIsNoLongerCountedAsShowingTheOld) {
  auto* widget = NewWidget("w");
  TM::SetPng(ETextureUseType::UI, "shown", widget);
  EXPECT_TRUE(TM::textureAssetDic.at("shown")->IsEnable());
  // Giving the widget a new picture must also remove it from the old entry's refs. If it stayed
  // there, the old picture would count as visible and the budget check could never release it.
  TM::SetPng(ETextureUseType::UI, "hidden", widget);
  EXPECT_TRUE(TM::textureAssetDic.at("shown")->refs.empty());
  EXPECT_FALSE(TM::textureAssetDic.at("shown")->IsEnable());
  EXPECT_TRUE(TM::textureAssetDic.at("hidden")->IsEnable());
}

struct StreamCase {
  // Whether a picture of the family is requested, and so whether its stream is expected to be
  // open.
  bool jpg, png;
};

class StreamsClosed : public TextureManagerTest, public ::testing::WithParamInterface<StreamCase> {};

TEST_P(StreamsClosed, ClearClosesExactlyTheOpenStreams) {
  WritePack("p.jmg", {{"a.jpg", Rgb24Record(1, 1)}});
  WritePack("p.pmg", {{"b.png", Rgb24Record(1, 1)}});
  TM::Init();
  if (GetParam().jpg) TM::GetJpg(ETextureUseType::UI, "a");
  if (GetParam().png) TM::SetPng(ETextureUseType::UI, "b", NewWidget("w"));
  // Init reads the indexes but leaves no stream open; the first request for a picture of a family
  // opens one. The case with neither request proves it.
  EXPECT_EQ(TM::HasOpenStream(TM::Family::Jpg), GetParam().jpg);
  EXPECT_EQ(TM::HasOpenStream(TM::Family::Png), GetParam().png);
  EXPECT_FALSE(TM::HasOpenStream(TM::Family::Bmp));
  TM::Clear();
  EXPECT_FALSE(TM::HasOpenStream(TM::Family::Jpg));
  EXPECT_FALSE(TM::HasOpenStream(TM::Family::Png));
  // Clear closes the streams but keeps the cached textures, one for each picture requested.
  EXPECT_EQ(TM::textureAssetDic.size(), static_cast<std::size_t>(GetParam().jpg + GetParam().png));
}

INSTANTIATE_TEST_SUITE_P(Table, StreamsClosed,
                         ::testing::Values(StreamCase{false, false}, StreamCase{true, false}, StreamCase{false, true},
                                           StreamCase{true, true}));

// Each family has a single stream, which must be switched when the next picture lies in another
// pack. The fill bytes 1 and 2 tell which pack was really read.
TEST_F(TextureManagerTest, TheFamilyStreamFollowsThePackOfEachPicture) {
  WritePack("a.jmg", {{"one.jpg", Rgb24Record(1, 1, 1)}});
  WritePack("b.jmg", {{"two.jpg", Rgb24Record(1, 1, 2)}});
  TM::Init();
  EXPECT_EQ(TM::GetJpg(ETextureUseType::UI, "one")->GetRawTextureData()[0], 1);
  EXPECT_EQ(TM::GetJpg(ETextureUseType::UI, "two")->GetRawTextureData()[0], 2);
  // Empties the cache, so the last request has to go back to a.jmg instead of returning the cached
  // texture.
  TM::ClearUseType(ETextureUseType::UI);
  EXPECT_EQ(TM::GetJpg(ETextureUseType::UI, "one")->GetRawTextureData()[0], 1);
}

}  // namespace
