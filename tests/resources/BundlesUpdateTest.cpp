/*
 * Runs the package and asset updates against a test server and checks three things: which
 * addresses were requested, which files ended up in the data folder, and what the local list
 * records. Most tests publish files and a server list, run one update, then compare the state and
 * the local list with expectations. The local list is the update's memory: an entry whose CRC
 * matches the server's is not fetched again, and a bundle that failed has no entry.
 */
#include <gtest/gtest.h>

#include "BundleFixture.h"

namespace {

namespace fs = std::filesystem;

class BundlesUpdateTest : public qztest::BundleFixture {};

// With no local lists at all, the package update reads the base package list and the asset update
// fetches every listed bundle.
TEST_F(BundlesUpdateTest, AFirstRunFetchesEverythingAndTheBasePackageListIsChosen) {
  auto pack = PublishPack("base1", {{"items", "item table"}});
  ServerList("Android/BasePackage/BasePackageList.dat", "7", {pack});
  // The patch list is published as well, so the zero requests expected below show that it was
  // passed over, not that it was absent.
  ServerList("Android/PatchData/PatchDataList.dat", "8", {PublishPack("patch1", {{"other", "x"}})});
  auto ui = PublishBundle("ui", {"main_panel", "logo"});
  auto sound = PublishBundle("sound", {"click"});
  ServerList("Android/Resources/ResourceList.dat", "42", {ui, sound});

  ASSERT_TRUE(RunTask(manager().DownloadAllPackage()));
  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(RM::state(), RM::EState::Normal);
  EXPECT_EQ(RequestsFor("/vud/1.0/Android/PatchData/PatchDataList.dat"), 0);
  EXPECT_EQ(RequestsFor("/vud/1.0/Android/BasePackage/base1.zfp"), 1);

  const auto packages = ReadLocal("BasePackageList.dat");
  // The version matters to later runs, because a local list with a version makes the package check
  // turn to the patch list.
  EXPECT_EQ(packages.version, "") << "the package update keeps the local version";
  ASSERT_NE(packages.Find("base1"), nullptr);
  EXPECT_EQ(packages.Find("base1")->crc, pack.crc);
  // Only the start of the name is compared, so the test does not depend on what the unpacker
  // appends to the member name "items".
  bool unpacked = false;
  for (const auto& entry : fs::directory_iterator(data_.path()))
    unpacked |= entry.path().filename().string().starts_with("items");
  EXPECT_TRUE(unpacked);

  const auto resources = ReadLocal("ResourceList.dat");
  EXPECT_EQ(resources.version, "42") << "the asset update records the server's version";
  EXPECT_EQ(resources.bundles.size(), 2u);
  // Parsing the installed file shows that it is a whole bundle and not merely present.
  auto bundle = engine::AssetBundleFile::ReadFile(data_ / "ui.unity3d");
  EXPECT_EQ(bundle.bundleName, "ui");
  EXPECT_FALSE(fs::exists(data_ / "ui.zfp"));
  // The list in memory has to match the one on disk, or later lookups would disagree with the next
  // start.
  EXPECT_EQ(manager().bundleContainer, resources);
}

TEST_F(BundlesUpdateTest, ABundleWithTheSameCrcButAnotherSizeIsNeitherCountedNorFetched) {
  auto same = PublishBundle("same", {"a"});
  auto fresh = PublishBundle("fresh", {"b"});
  ServerList("Android/Resources/ResourceList.dat", "2", {same, fresh});
  qz::BundleInfo local = same;
  // The CRC stays equal while the size differs, so a comparison that looked at the size would
  // count and fetch this bundle.
  local.size = 1;
  LocalList("ResourceList.dat", "1", {local});

  // The check runs over the following frames and reports its end through checkPackageDone, hence
  // the wait before the size is read.
  RM::CheckResourceSzie();
  ASSERT_TRUE(loop_.StepUntil([] { return RM::checkPackageDone; }));
  EXPECT_EQ(RM::currentDownloadSize, static_cast<double>(fresh.size));
  RM::CheckResourceSzie();
  // The flag is cleared within the call itself. Otherwise the wait below would return at once on
  // the first check's result.
  EXPECT_FALSE(RM::checkPackageDone);
  ASSERT_TRUE(loop_.StepUntil([] { return RM::checkPackageDone; }));
  // The size is added to and never restarted by the check: a bundle of 100 bytes gives 100, then
  // 200. A caller that wants a single total has to set it to zero first.
  EXPECT_EQ(RM::currentDownloadSize, 2.0 * static_cast<double>(fresh.size)) << "two checks add twice";

  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(ResourceRequests("same.unity3d"), 0);
  EXPECT_EQ(ResourceRequests("fresh.unity3d"), 1);
  // The size of 1 survives, which shows that a skipped bundle's entry is not overwritten with the
  // server's.
  EXPECT_EQ(ReadLocal("ResourceList.dat").Find("same")->size, 1) << "the unchanged entry stays as it was";
}

TEST_F(BundlesUpdateTest, ThePackageSizeCheckUsesThePatchListOnceTheLocalListHasAVersion) {
  auto base = PublishPack("base1", {{"a", "1"}});
  auto patch = PublishPack("patch1", {{"b", "22"}});
  ServerList("Android/BasePackage/BasePackageList.dat", "1", {base});
  // The patch list repeats the base pack, which the local list already holds with the same CRC, so
  // only the new pack adds to the size.
  ServerList("Android/PatchData/PatchDataList.dat", "2", {base, patch});
  LocalList("BasePackageList.dat", "1", {base});
  testsupport::LogCapture log;
  RM::CheckPackageSzie();
  ASSERT_TRUE(loop_.StepUntil([] { return RM::checkPackageDone; }));
  EXPECT_TRUE(log.Contains("Download Patch Package"));
  EXPECT_EQ(RM::currentDownloadSize, static_cast<double>(patch.size));
}

TEST_F(BundlesUpdateTest, AnInterruptedUpdateResumesWithoutRefetchingRecordedBundles) {
  auto a = PublishBundle("a", {"one"});
  auto b = PublishBundle("b", {"two"});
  // c is broken on the first run: its decompression fails.
  auto c = PublishBundle("c", {"three"});
  const auto cPath = server_.path() / "vud/1.0/Android/Resources/c.unity3d";
  const std::string goodC = testsupport::ReadFile(cPath);
  // The length stays the same, so the broken file differs from the listed one in content only.
  testsupport::WriteFile(cPath, std::string(goodC.size(), 'x'));
  // Without the delay, c could fail before a and b are installed, and the expectations on their
  // entries would depend on timing.
  http_.Delay("/vud/1.0/Android/Resources/c.unity3d", std::chrono::milliseconds(300));  // ends last
  ServerList("Android/Resources/ResourceList.dat", "5", {a, b, c});

  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(RM::state(), RM::EState::DepressError);
  auto recorded = ReadLocal("ResourceList.dat");
  EXPECT_NE(recorded.Find("a"), nullptr);
  EXPECT_NE(recorded.Find("b"), nullptr);
  EXPECT_EQ(recorded.Find("c"), nullptr);

  // The next start of the client, with c repaired on the server.
  testsupport::WriteFile(cPath, goodC);
  // The state is static and is not renewed with the manager, so the first run's error is cleared
  // by hand.
  RM::set_state(RM::EState::Normal);
  LoadStartScene();  // a new manager with loaders of its own
  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(RM::state(), RM::EState::Normal);
  // Requests are counted over both runs: one each for a and b means the second run skipped them,
  // and two for c are the failed fetch and the repaired one.
  EXPECT_EQ(ResourceRequests("a.unity3d"), 1);
  EXPECT_EQ(ResourceRequests("b.unity3d"), 1);
  EXPECT_EQ(ResourceRequests("c.unity3d"), 2);
  EXPECT_NE(ReadLocal("ResourceList.dat").Find("c"), nullptr);
}

// A list that is absent, that cannot be parsed or, for packages, that names no bundles has to end
// the task with an error rather than leave it waiting.
TEST_F(BundlesUpdateTest, MissingOrEmptyServerListsEndWithTheirErrors) {
  struct Case {
    const char* what;
    bool package;
    const char* serverList;  // nullptr: absent
    const char* message;
  } cases[] = {
      {"package list absent", true, nullptr, "Load Package List Fail !!"},
      {"package list empty", true, R"({"version": "1", "bundles": {}})", "Load Package List Fail !!"},
      {"asset list absent", false, nullptr, "Load Resources List Empty !!"},
      {"asset list not JSON", false, "<html>", "Load Resources List Empty !!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs a clean start, because the previous one left LoadCheckError behind.
    RM::set_state(RM::EState::Normal);
    const std::string file = c.package ? "Android/BasePackage/BasePackageList.dat" : "Android/Resources/ResourceList.dat";
    // Removing an absent file does nothing, so this line serves the first case as well as those
    // that follow a written list.
    std::filesystem::remove(server_.path() / "vud/1.0" / file);
    if (c.serverList) ServerFile("1.0/" + file, c.serverList);
    testsupport::LogCapture log;
    ASSERT_TRUE(RunTask(c.package ? manager().DownloadAllPackage() : manager().DownloadAllAsset()));
    EXPECT_TRUE(log.Contains(engine::LogType::Error, c.message));
    EXPECT_EQ(RM::state(), RM::EState::LoadCheckError);
  }
}

TEST_F(BundlesUpdateTest, UpdatesDoNothingAfterALoadOrSaveError) {
  ServerList("Android/Resources/ResourceList.dat", "1", {PublishBundle("a", {"x"})});
  for (auto state : {RM::EState::LoadDataError, RM::EState::SaveDataError}) {
    RM::set_state(state);
    ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
    ASSERT_TRUE(RunTask(manager().DownloadAllPackage()));
  }
  // Not even a list was asked for, so both updates stop before their first request.
  EXPECT_TRUE(http_.RequestedPaths().empty());
}

TEST_F(BundlesUpdateTest, AFailedTransferSetsTheLoadErrorAndTheTaskStillFinishes) {
  auto a = PublishBundle("a", {"x"});
  ServerList("Android/Resources/ResourceList.dat", "3", {a});
  http_.RespondWithStatus("/vud/1.0/Android/Resources/a.unity3d", 500);
  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(RM::state(), RM::EState::LoadDataError);
  // The version is recorded although a bundle is missing, so what is installed can be told from
  // the entries only, not from the version.
  EXPECT_EQ(ReadLocal("ResourceList.dat").version, "3");
  EXPECT_EQ(ReadLocal("ResourceList.dat").Find("a"), nullptr);
}

TEST_F(BundlesUpdateTest, BundleNamesThatWouldLeaveTheDataFolderAreRefused) {
  auto good = PublishBundle("good", {"x"});
  // The copy keeps the good bundle's CRC and size, so the name is the one thing that can cause the
  // refusal.
  qz::BundleInfo evil = good;
  evil.name = "../evil";
  qz::BundleContainer list;
  list.version = "1";
  list.AddAssetsInfo("good", good);
  list.AddAssetsInfo("../evil", evil);
  ServerFile("1.0/Android/Resources/ResourceList.dat", list.ToJsonText());
  testsupport::LogCapture log;
  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Bundle name refused"));
  // "../evil" would resolve to the data folder's parent. Both endings are checked, the one of the
  // download and the one of the installed bundle.
  EXPECT_FALSE(fs::exists(data_.path().parent_path() / "evil.zfp"));
  EXPECT_FALSE(fs::exists(data_.path().parent_path() / "evil.unity3d"));
  // A refused name costs only its own entry; the rest of the batch is still installed.
  EXPECT_TRUE(fs::exists(data_ / "good.unity3d"));
}

// Within the frame's budget the transfers start together and the finished
// ones are decompressed back to back, so a batch of many small bundles takes
// far fewer frames than it has bundles; each bundle's lines keep their order.
TEST_F(BundlesUpdateTest, ManySmallBundlesTakeFarFewerFramesThanBundlesInTheirLogOrder) {
  constexpr int kBundles = 40;
  std::vector<qz::BundleInfo> bundles;
  for (int i = 0; i < kBundles; ++i) bundles.push_back(PublishBundle("b" + std::to_string(i), {"asset"}));
  ServerList("Android/Resources/ResourceList.dat", "9", bundles);
  // A budget no loaded machine spends, so that the count of frames depends
  // on the task's structure, not on how fast this machine is today.
  qz::Coroutines::SetCostTimeLimit(30, 5.0);
  testsupport::LogCapture log;
  auto task = qz::Coroutines::Start(manager().DownloadAllAsset());
  int frames = 0;
  // The comma expression counts a frame and then yields false, so frames grows by one for each
  // look at the task before it has ended.
  ASSERT_TRUE(loop_.StepUntil([&] { return task->ended() || (++frames, false); }, 60));
  // For 40 bundles the bound is 20 frames, so handling one bundle per frame would fail.
  EXPECT_LT(frames, kBundles / 2);
  EXPECT_EQ(RM::state(), RM::EState::Normal);
  EXPECT_EQ(ReadLocal("ResourceList.dat").bundles.size(), static_cast<std::size_t>(kBundles));

  const auto messages = log.Messages();
  // Whole lines are compared, not parts of them; otherwise a search for "b1" would also find the
  // lines of "b10" to "b19".
  auto linesOf = [&](const std::string& text) {
    std::vector<std::size_t> at;
    for (std::size_t i = 0; i < messages.size(); ++i)
      if (messages[i].second == text) at.push_back(i);
    return at;
  };
  for (const auto& bundle : bundles) {
    SCOPED_TRACE(bundle.name);
    auto started = linesOf("Download Start : " + bundle.name);
    auto fetched = linesOf("Download Done : " + bundle.name);
    auto installed = linesOf("Decompress Done : " + bundle.name);
    // These stop the test on a mismatch, because the comparisons below index the first element of
    // each list.
    ASSERT_EQ(started.size(), 1u);
    ASSERT_EQ(fetched.size(), 1u);
    ASSERT_EQ(installed.size(), 1u);
    EXPECT_LT(started[0], fetched[0]);
    EXPECT_LT(fetched[0], installed[0]);
  }
}

// A corrupt bundle in the middle of a batch ends it as a decompression
// failure; what was installed before it stays recorded, and no temporary
// file of the others is left behind.
TEST_F(BundlesUpdateTest, ADecompressionFailureMidBatchEndsItWithTheDecompressionError) {
  constexpr int kBundles = 16;
  std::vector<qz::BundleInfo> bundles;
  for (int i = 0; i < kBundles; ++i) bundles.push_back(PublishBundle("b" + std::to_string(i), {"asset"}));
  const auto badPath = server_.path() / "vud/1.0/Android/Resources/b8.unity3d";
  // The file is overwritten after PublishBundle took its CRC and size, so the list still describes
  // the good file.
  testsupport::WriteFile(badPath, std::string(fs::file_size(badPath), 'x'));
  ServerList("Android/Resources/ResourceList.dat", "4", bundles);

  ASSERT_TRUE(RunTask(manager().DownloadAllAsset()));
  EXPECT_EQ(RM::state(), RM::EState::DepressError);
  const auto recorded = ReadLocal("ResourceList.dat");
  EXPECT_EQ(recorded.Find("b8"), nullptr);
  // At most 15 of the 16 can be recorded. The exact number depends on how many were finished
  // before b8 failed, so it is left open.
  EXPECT_LT(recorded.bundles.size(), static_cast<std::size_t>(kBundles));
  // An entry without its file would make the next run skip a bundle that is not there.
  for (const auto& [name, info] : recorded.bundles) EXPECT_TRUE(fs::exists(data_ / (name + ".unity3d"))) << name;
  for (const auto& entry : fs::directory_iterator(data_.path()))
    EXPECT_EQ(entry.path().filename().string().find(".zfp"), std::string::npos) << entry.path() << " stayed behind";
}

}  // namespace
