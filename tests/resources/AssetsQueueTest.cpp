/*
 * Loads text assets from bundle files on disk through the resource manager and checks callbacks,
 * bundle reuse and release, and what is logged on failure. An asset name leads through the
 * manager's assets map to bundle information, and from there to a file and its dependencies.
 * Queued loads advance only when loop_ is stepped, so the tests step until callbacks arrive or the
 * queue is empty, while the LoadLocal calls finish before they return. The manager keeps its
 * containers between tests, which is why SetUp empties them.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "BundleFixture.h"
#include "engine/AssetBundle.h"
#include "engine/Resources.h"
#include "engine/TextAsset.h"
#include "resources/BinaryReader.h"

namespace {

namespace fs = std::filesystem;
using qz::AssetArgs;

// Bundles already on the device, described by the manager's local list.
class AssetsQueueTest : public qztest::BundleFixture {
 protected:
  void SetUp() override {
    BundleFixture::SetUp();
    engine::Resources::Clear();
    // Read before it is replaced, so that TearDown can put the former path back.
    builtinBefore_ = engine::Application::builtinResourcesPath();
    engine::Application::SetBuiltinResourcesPath(builtin_.path());
    manager().assetRequests.Clear();
    manager().bundleRequests.Clear();
    manager().unloadRequests.clear();
    manager().assets.clear();
    manager().bundleContainer.Clear();
  }
  void TearDown() override {
    engine::Application::SetBuiltinResourcesPath(builtinBefore_);
    engine::Resources::Clear();
    BundleFixture::TearDown();
  }
  // Writes a bundle and registers it twice, by bundle name and by each asset name. A text asset's
  // content is its own name, which the expected strings rely on. Since emplace keeps an existing
  // entry, an asset name already listed stays with its earlier bundle.
  void DeviceBundle(const std::string& name, const std::vector<std::string>& textAssets,
                    const std::vector<std::string>& dependencies = {}) {
    const auto path = data_ / (name + ".unity3d");
    const auto bytes = BundleBytes(name, textAssets, dependencies);
    testsupport::WriteFile(path, std::string(bytes.begin(), bytes.end()));
    auto info = InfoOf(name, path, textAssets, dependencies);
    manager().bundleContainer.AddAssetsInfo(name, info);
    for (const auto& asset : textAssets) manager().assets.emplace(asset, info);
  }
  // Makes a handler that records "name:text:first argument", for example "logo:logo:1". A missing
  // asset, or one that is not text, gives "?", and no arguments leave the last part empty. The
  // vector is held by reference and must outlive the pending requests.
  qz::QZResourceLoadCallback Note(std::vector<std::string>& calls) {
    return [&calls](const std::string& name, std::shared_ptr<engine::Object> asset, const AssetArgs& args) {
      auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
      calls.push_back(name + ":" + (text ? text->text() : "?") + ":" + (args.empty() ? "" : args[0].ToString()));
    };
  }

  testsupport::TempDir builtin_;
  fs::path builtinBefore_;
};

TEST_F(AssetsQueueTest, TwoRequestsInOneFrameMakeOneLoadAndTwoCallbacksInOrder) {
  DeviceBundle("ui", {"logo", "panel"});
  std::vector<std::string> calls;
  testsupport::LogCapture log;
  RM::Load("logo", "", Note(calls), {qz::LuaValue(1)});
  RM::Load("logo", "other lock", Note(calls), {qz::LuaValue(2)});
  // A request with an empty name is ignored: no third entry appears in calls.
  RM::Load("", "", Note(calls), {});
  ASSERT_TRUE(loop_.StepUntil([&] { return calls.size() >= 2; }));
  EXPECT_EQ(calls, (std::vector<std::string>{"logo:logo:1", "logo:logo:2"}));
  // Two callbacks alone would not show that the load was shared; the number of load messages does.
  // The differing lock names do not split the request.
  int loads = 0;
  for (const auto& [type, text] : log.Messages()) loads += text.starts_with("Load \"logo\" From file://");
  EXPECT_EQ(loads, 1);
}

TEST_F(AssetsQueueTest, ARequestForABundleThatIsLoadingWaitsForThatLoad) {
  DeviceBundle("common", {"base"});
  DeviceBundle("ui", {"logo", "panel"}, {"common"});
  std::vector<std::string> calls;
  testsupport::LogCapture log;
  RM::Load("logo", "UI", Note(calls), {});
  // One step starts the load without finishing it, so the request for panel meets the bundle ui in
  // mid-load.
  loop_.Step();  // logo's task is under way
  RM::Load("panel", "UI", Note(calls), {});
  ASSERT_TRUE(loop_.StepUntil([&] { return calls.size() == 2; }));
  // The order in which the two assets finish is not part of the contract, so it is removed before
  // comparing.
  std::sort(calls.begin(), calls.end());
  EXPECT_EQ(calls, (std::vector<std::string>{"logo:logo:", "panel:panel:"}));
  int bundleLoads = 0;
  for (const auto& [type, text] : log.Messages()) bundleLoads += text.find(" From file://") != std::string::npos;
  EXPECT_EQ(bundleLoads, 2) << "one load of ui, one of its dependency";
  // The dependency is held together with ui under the lock name "UI", although nobody asked for it
  // directly.
  EXPECT_TRUE(manager().bundleRequests.Contains("common"));
}

TEST_F(AssetsQueueTest, BundlesAreReleasedByLockNameAtTheNextFrameWithAnEmptyQueue) {
  DeviceBundle("ui", {"logo"});
  DeviceBundle("sfx", {"click"});
  std::vector<std::string> calls;
  std::shared_ptr<engine::Object> kept;
  RM::Load("logo", "UI", [&](const std::string&, std::shared_ptr<engine::Object> asset, const AssetArgs&) { kept = asset; calls.push_back("logo"); });
  RM::Load("click", "", Note(calls), {});
  ASSERT_TRUE(loop_.StepUntil([&] { return calls.size() == 2; }));
  // Bundles are released in a frame that finds the queue empty, which comes after the frame that
  // made the last callback.
  loop_.Step();
  EXPECT_FALSE(manager().bundleRequests.Contains("sfx")) << "the empty lock name goes at once";
  ASSERT_TRUE(manager().bundleRequests.Contains("ui"));
  // Keeps the bundle object reachable after the manager drops it, so that its state can still be
  // asked for.
  auto bundle = manager().bundleRequests.Find("ui")->assetBundle;

  // The name is released twice on purpose: the repeat must do no harm and leave nothing behind in
  // unloadRequests.
  RM::Unload("UI");
  RM::Unload("UI");
  loop_.Step();
  EXPECT_FALSE(manager().bundleRequests.Contains("ui"));
  EXPECT_FALSE(bundle->isLoaded());
  EXPECT_FALSE(kept->destroyed()) << "assets taken from a released bundle stay alive";
  EXPECT_TRUE(manager().unloadRequests.empty());
}

TEST_F(AssetsQueueTest, NamesOutsideTheBundlesComeFromTheBuiltInResources) {
  // The name "Hello" is expected to find this file, so the folder and the "R_" prefix are added by
  // the lookup.
  testsupport::WriteFile(builtin_ / "FirstPack/R_Hello.txt", "built in");
  std::vector<std::string> calls;
  testsupport::LogCapture log;
  RM::Load("Hello", "", Note(calls), {});
  RM::Load("Nowhere", "", Note(calls), {});
  // Waits for the queue and not for a number of callbacks, because the handler for "Nowhere" is
  // never called.
  ASSERT_TRUE(loop_.StepUntil([&] { return manager().assetRequests.empty(); }));
  EXPECT_EQ(calls, std::vector<std::string>{"Hello:built in:"});
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Load \"Nowhere\" Fail !! Asset Not Found In Bundle."));
}

// A load that ends without an asset drops its handlers uncalled, except those
// that asked to be called with none; both kinds share one request here.
struct MissingAssetCase {
  const char* what;
  const char* assetName;
  const char* logged;
};

class AssetsQueueMissing : public AssetsQueueTest, public ::testing::WithParamInterface<MissingAssetCase> {};

// Both requests use the same name, so one failed load has to treat its two handlers differently.
// The recorded "?" stands for the missing asset, and the 2 shows that the handler still got its
// own argument.
TEST_P(AssetsQueueMissing, CallsWithNoneOnlyTheHandlersThatAskedForIt) {
  DeviceBundle("ui", {"logo"});
  manager().assets.emplace("ghost", manager().assets.at("logo"));  // listed, but not in the bundle
  const auto broken = data_ / "broken.unity3d";
  testsupport::WriteFile(broken, "not a bundle");
  // Registered by hand because DeviceBundle would write a readable bundle; here the file exists
  // but cannot be parsed.
  manager().bundleContainer.AddAssetsInfo("broken", InfoOf("broken", broken, {"torn"}));
  manager().assets.emplace("torn", InfoOf("broken", broken, {"torn"}));

  const std::string name = GetParam().assetName;
  std::vector<std::string> dropped, told;
  testsupport::LogCapture log;
  RM::Load(name, "", Note(dropped), {qz::LuaValue(1)});
  RM::Load(name, "", Note(told), {qz::LuaValue(2)}, qz::WhenAssetMissing::CallWithNone);
  ASSERT_TRUE(loop_.StepUntil([&] { return manager().assetRequests.empty(); }));
  EXPECT_TRUE(dropped.empty());
  EXPECT_EQ(told, std::vector<std::string>{name + ":?:2"});
  EXPECT_TRUE(log.Contains(engine::LogType::Error, GetParam().logged)) << GetParam().what;
}

// The rows fail at three successive stages: looking up the name, taking the asset out of a
// readable bundle, and reading the bundle itself.
INSTANTIATE_TEST_SUITE_P(
    Table, AssetsQueueMissing,
    ::testing::Values(MissingAssetCase{"in no bundle", "Nowhere", "Load \"Nowhere\" Fail !! Asset Not Found In Bundle."},
                      MissingAssetCase{"not in its bundle", "ghost", "Load \"ghost\" Fail !! Asset Not Found In Bundle."},
                      MissingAssetCase{"bundle unreadable", "torn", "Load \"torn\" Fail !! UnityWebRequest Error"}),
    [](const auto& info) { return testsupport::CaseName(info.param.what); });

TEST_F(AssetsQueueTest, AFailingHandlerIsLoggedAndTheNextStillRuns) {
  DeviceBundle("ui", {"logo"});
  std::vector<std::string> calls;
  testsupport::LogCapture log;
  RM::Load("logo", "", [](const std::string&, std::shared_ptr<engine::Object>, const AssetArgs&) { throw std::runtime_error("boom"); });
  RM::Load("logo", "", Note(calls), {});
  // The throwing handler records nothing, so the single entry can come only from the second one,
  // queued on the same asset.
  ASSERT_TRUE(loop_.StepUntil([&] { return calls.size() == 1; }));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Load \"logo\" Fail !! Callback Exception : boom"));
}

TEST_F(AssetsQueueTest, TheImmediateLoaderCallsBackBeforeItReturns) {
  DeviceBundle("ui", {"logo"});
  std::vector<std::string> calls;
  RM::LoadLocalAsset("logo", "", Note(calls), {qz::LuaValue("x")});
  // No step of the loop lies between the call and this check, so the callback must have run inside
  // the call.
  EXPECT_EQ(calls, std::vector<std::string>{"logo:logo:x"});

  std::string read;
  RM::LoadLocalData("logo", "", [&](std::shared_ptr<qz::BinaryReader> reader) {
    // Asking for 100 bytes yields only the 4 that exist, without an error.
    auto bytes = reader->ReadBytes(100);
    read.assign(bytes.begin(), bytes.end());
  });
  EXPECT_EQ(read, "logo");

  testsupport::LogCapture log;
  fs::remove(data_ / "ui.unity3d");
  // The file and the bundle kept in memory both have to go; otherwise the load could still be
  // served from the loaded bundle.
  manager().bundleRequests.Clear();
  RM::LoadLocalAsset("logo", "", Note(calls), {});
  // Still the one entry from the first load: after a failure the handler is not called.
  EXPECT_EQ(calls.size(), 1u);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "StreamLoadData Data \"logo\" Fail !! Asset Error : "));
}

// Bundle a needs b and b needs a. The cycle is logged as an error, but both assets still arrive,
// one through the immediate loader and one through the queue, so it is the circular step that is
// refused and not the whole load.
TEST_F(AssetsQueueTest, ACycleOfDependenciesIsRefusedInsteadOfRecursing) {
  DeviceBundle("a", {"one"}, {"b"});
  DeviceBundle("b", {"two"}, {"a"});
  std::vector<std::string> calls;
  testsupport::LogCapture log;
  RM::LoadLocalAsset("one", "", Note(calls), {});
  RM::Load("two", "", Note(calls), {});
  ASSERT_TRUE(loop_.StepUntil([&] { return calls.size() == 2; }));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "depends on itself"));
}

TEST_F(AssetsQueueTest, PackedDataIsReadThroughAReader) {
  // Four bytes hold the number 5, lowest byte first, then a length byte 2 and the text "hi": 7
  // bytes in all. The count is given because the zeros would otherwise end the string early.
  testsupport::WriteFile(data_ / "table.bytes", std::string("\x05\x00\x00\x00\x02hi", 7));
  int number = 0;
  std::string text;
  RM::LoadResourcePackedData("table.bytes", [&](std::shared_ptr<qz::BinaryReader> reader) {
    number = reader->ReadInt32();
    text = reader->ReadString();
    reader->ReadByte();  // past the end: logged, not thrown
  });
  EXPECT_EQ(number, 5);
  EXPECT_EQ(text, "hi");
  // Unlike a missing asset, which is logged, a missing data file throws to the caller.
  EXPECT_THROW(RM::LoadResourcePackedData("missing.bytes", [](std::shared_ptr<qz::BinaryReader>) {}), std::runtime_error);
}

TEST_F(AssetsQueueTest, ASecondBulkLoadEndsWhenTheFirstHasLoadedOrOnAnError) {
  ServerList("Android/BasePackage/BasePackageList.dat", "1", {PublishPack("p", {{"a", "1"}})});
  ServerList("Android/Resources/ResourceList.dat", "9", {PublishBundle("ui", {"logo"})});
  RM::LoadAllAssets();
  RM::LoadAllAssets();
  // Waiting for loaded alone would not do: the coroutine count shows that the second, waiting load
  // has ended too.
  ASSERT_TRUE(loop_.StepUntil([] { return RM::loaded && qz::Coroutines::coroutineCount() == 0; }));
  EXPECT_TRUE(RM::loading);
  EXPECT_EQ(manager().assets.count("logo"), 1u);

  // After a success loading stays true, so both flags are reset by hand before another bulk load
  // can be tried.
  RM::loading = RM::loaded = false;
  // Without its list on the server the next bulk load runs into an error. The second call then has
  // to end on that error, since loaded never becomes true and waiting for it alone would not
  // finish.
  std::filesystem::remove(server_.path() / "vud/1.0/Android/Resources/ResourceList.dat");
  RM::LoadAllAssets();
  RM::LoadAllAssets();
  ASSERT_TRUE(loop_.StepUntil([] { return qz::Coroutines::coroutineCount() == 0; }));
  EXPECT_EQ(RM::state(), RM::EState::LoadCheckError);
  EXPECT_FALSE(RM::loaded);
  EXPECT_FALSE(RM::loading) << "the waiting load saw the error";
}

}  // namespace
