/*
 * Publishes small content folders to a temporary directory and checks the bundle side of the
 * result: the compressed bundle streams, the packages that carry bundles, and the lists describing
 * both. Expected values are worked out from the served files themselves, by decompressing and
 * hashing them, so a list is checked against what a client would download. Later tests publish
 * again into the same output, where the returned summary has to name exactly the files that
 * changed. The last ones cover content without bundles and content that must be refused with
 * nothing written.
 */
#include "publish/BundlePublisher.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compression/ByteSource.h"
#include "compression/CompressManager.h"
#include "compression/LZ4StreamReader.h"
#include "download/BundleContainer.h"
#include "publish/ContentPublisher.h"
#include "engine/AssetBundleFile.h"
#include "engine/Hash.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qz::BundleContainer;
using qz::BundlePublisher;
using qz::ContentPublisher;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::WriteFile;

std::vector<std::uint8_t> BytesOf(const std::string& text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

std::string Decompress(const std::string& stream) {
  qz::MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  qz::LZ4StreamReader reader(source);
  std::vector<std::uint8_t> out;
  reader.ReadToEnd(out);
  return std::string(out.begin(), out.end());
}

std::int64_t Crc32(const std::string& bytes) { return engine::Hash::CRC32(BytesOf(bytes)); }

// A missing asset gives a marker text instead of a null dereference, so the failed comparison
// names the asset.
std::string AssetText(const engine::AssetBundleFile& bundle, const std::string& name) {
  const auto* entry = bundle.Find(name);
  if (entry == nullptr) return "<missing " + name + ">";
  auto data = bundle.Data(*entry);
  return std::string(data.begin(), data.end());
}

// A content folder with two bundles of their own (one needing the other,
// loaded late) and a package carrying a third.
class BundlePublisherTest : public ::testing::Test {
 protected:
  // ui_common has no settings file, while ui_main.json sits beside its bundle folder and sets the
  // dependency and the late flag. A folder inside a package, such as base/start, is a bundle too.
  void SetUp() override {
    WriteFile(content_ / "Lua" / "Logic" / "Game.lua", "Game = {}\n");
    WriteFile(content_ / "bundles" / "ui_common" / "UI" / "title.txt", "Title");
    WriteFile(content_ / "bundles" / "ui_common" / "UI" / "hint.txt", "Hint");
    WriteFile(content_ / "bundles" / "ui_main" / "Data" / "level.bytes", std::string(3000, 'L'));
    WriteFile(content_ / "bundles" / "ui_main.json", R"({"dependencies": ["ui_common"], "late": true})");
    WriteFile(content_ / "packages" / "base" / "start" / "Text" / "welcome.txt", "Welcome");
  }

  // A new publisher is made for each call, so a second publish can learn of the first only from
  // what is on disk.
  ContentPublisher::Summary Publish() { return ContentPublisher({content_, dir_ / "out", "7", "", {}}).Publish(); }
  fs::path Served(const std::string& relative) const { return dir_ / "out" / "vud" / "7" / relative; }
  BundleContainer ServedList(const std::string& relative) const {
    return BundleContainer::FromJsonText(ReadFile(Served(relative)), relative);
  }

  // dir_ must stay declared before content_, whose initialiser uses it.
  testsupport::TempDir dir_;
  fs::path content_ = dir_ / "content";
};

TEST_F(BundlePublisherTest, ResourceListDescribesEachBundleStream) {
  Publish();
  const BundleContainer list = ServedList("Android/Resources/ResourceList.dat");
  EXPECT_EQ(list.version, "7");
  ASSERT_EQ(list.bundles.size(), 3u);
  // The exact form the client writes for its own copy.
  EXPECT_EQ(ReadFile(Served("Android/Resources/ResourceList.dat")), list.ToJsonText() + "\n");

  struct Expected {
    std::string name, path;
    bool late;
    std::vector<std::string> assets, dependencies;
  };
  // Assets are listed by path below the bundle folder and in sorted order: hint.txt comes first
  // although it was written second. The bundle inside the package is listed here beside the
  // free-standing ones.
  const std::vector<Expected> table = {
      {"start", "packages/base/start", false, {"Text/welcome.txt"}, {}},
      {"ui_common", "bundles/ui_common", false, {"UI/hint.txt", "UI/title.txt"}, {}},
      {"ui_main", "bundles/ui_main", true, {"Data/level.bytes"}, {"ui_common"}},
  };
  for (const auto& expected : table) {
    SCOPED_TRACE(expected.name);
    const qz::BundleInfo* info = list.Find(expected.name);
    ASSERT_NE(info, nullptr);
    const std::string stream = ReadFile(Served("Android/Resources/" + expected.name + ".unity3d"));
    const std::string bundleFile = Decompress(stream);
    EXPECT_EQ(info->name, expected.name);
    EXPECT_EQ(info->path, expected.path);
    // The checksum covers the decompressed bundle file, but the size below is that of the
    // compressed stream. Hashing the stream instead would not match.
    EXPECT_EQ(info->crc, Crc32(bundleFile));
    EXPECT_EQ(info->size, static_cast<std::int64_t>(stream.size()));
    EXPECT_EQ(info->late, expected.late);
    EXPECT_EQ(info->assets, expected.assets);
    EXPECT_EQ(info->dependencies, expected.dependencies);
    // The bundle file repeats its name and dependencies inside, and these must agree with the
    // list.
    auto bundle = engine::AssetBundleFile::Parse(BytesOf(bundleFile), expected.name);
    EXPECT_EQ(bundle.bundleName, expected.name);
    EXPECT_EQ(bundle.dependencies, expected.dependencies);
  }
  auto common = engine::AssetBundleFile::Parse(
      BytesOf(Decompress(ReadFile(Served("Android/Resources/ui_common.unity3d")))), "ui_common");
  EXPECT_EQ(AssetText(common, "UI/title.txt"), "Title");
  EXPECT_EQ(AssetText(common, "UI/hint.txt"), "Hint");
}

TEST_F(BundlePublisherTest, PackageCarriesItsBundlesAndTheirList) {
  Publish();
  const BundleContainer packages = ServedList("Android/BasePackage/BasePackageList.dat");
  EXPECT_EQ(packages.version, "7");
  ASSERT_EQ(packages.bundles.size(), 1u);
  const std::string pack = ReadFile(Served("Android/BasePackage/base.zfp"));
  const qz::BundleInfo* base = packages.Find("base");
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->path, "packages/base");
  // Unlike a single bundle, a package has its checksum and its size both taken from the served
  // .zfp as it stands.
  EXPECT_EQ(base->crc, Crc32(pack));
  EXPECT_EQ(base->size, static_cast<std::int64_t>(pack.size()));
  // For a package the assets are the names of the bundles it carries, not the files in them.
  EXPECT_EQ(base->assets, std::vector<std::string>{"start"});
  // The patch list is byte for byte the package list.
  EXPECT_EQ(ReadFile(Served("Android/PatchData/PatchDataList.dat")),
            ReadFile(Served("Android/BasePackage/BasePackageList.dat")));

  // Unpacked as the client unpacks it.
  testsupport::TempDir device;
  qz::CompressManager::DataReadAndDeCompressTest(BytesOf(pack), device.path().string() + "/");
  // The package unpacks to the plain bundle file, the same bytes a client gets by decompressing
  // the separately served stream.
  EXPECT_EQ(ReadFile(device / "start.unity3d"), Decompress(ReadFile(Served("Android/Resources/start.unity3d"))));
  const BundleContainer index = BundleContainer::FromJsonText(ReadFile(device / "ResourceList.dat"));
  ASSERT_EQ(index.bundles.size(), 1u);
  // The index inside the package must hold the very entry the main list has for this bundle, so
  // either way of delivery gives the same record.
  EXPECT_EQ(*index.Find("start"), *ServedList("Android/Resources/ResourceList.dat").Find("start"));
}

TEST_F(BundlePublisherTest, RepublishingChangesOnlyWhatTheChangedAssetReaches) {
  Publish();
  const auto before = Snapshot(dir_ / "out");
  // Publishing unchanged content must reproduce the files exactly; anything in a bundle that
  // varied between runs would show up here.
  auto again = Publish();
  EXPECT_TRUE(again.added.empty() && again.changed.empty() && again.removed.empty());
  EXPECT_EQ(Snapshot(dir_ / "out"), before);

  WriteFile(content_ / "bundles" / "ui_common" / "UI" / "title.txt", "New title");
  auto changed = Publish();
  EXPECT_TRUE(changed.added.empty());
  // ui_main depends on ui_common but is not rebuilt: it stores only the dependency's name, so a
  // changed asset reaches its own bundle and the list.
  EXPECT_EQ(changed.changed,
            (std::vector<std::string>{"7/Android/Resources/ResourceList.dat", "7/Android/Resources/ui_common.unity3d"}));

  WriteFile(content_ / "packages" / "base" / "start" / "Text" / "welcome.txt", "Welcome back");
  changed = Publish();
  // A bundle in a package is served twice, alone and inside the .zfp, so one changed text touches
  // both files and all three lists.
  EXPECT_EQ(changed.changed, (std::vector<std::string>{"7/Android/BasePackage/BasePackageList.dat",
                                                       "7/Android/BasePackage/base.zfp",
                                                       "7/Android/PatchData/PatchDataList.dat",
                                                       "7/Android/Resources/ResourceList.dat",
                                                       "7/Android/Resources/start.unity3d"}));

  fs::remove_all(content_ / "packages");
  auto removed = Publish();
  // ResourceList.dat is not among the removed files because it is written again for the two
  // bundles that remain.
  EXPECT_EQ(removed.removed, (std::vector<std::string>{"7/Android/BasePackage/BasePackageList.dat",
                                                       "7/Android/BasePackage/base.zfp",
                                                       "7/Android/PatchData/PatchDataList.dat",
                                                       "7/Android/Resources/start.unity3d"}));
  EXPECT_EQ(ServedList("Android/Resources/ResourceList.dat").bundles.size(), 2u);
}

TEST_F(BundlePublisherTest, ContentWithoutBundlesPublishesNoBundleFolders) {
  // ui_main.json lies inside bundles, so no settings file is left behind without its bundle.
  fs::remove_all(content_ / "bundles");
  fs::remove_all(content_ / "packages");
  Publish();
  EXPECT_FALSE(fs::exists(dir_ / "out" / "vud" / "7" / "Android"));
  EXPECT_TRUE(BundlePublisher(content_, "7").Build().empty());
}

TEST_F(BundlePublisherTest, RefusesContentTheClientCouldNotUse) {
  struct Case {
    std::string what, file, bytes, inMessage;
  };
  // A case adds or replaces one file in otherwise valid content, and the message must contain the
  // name given last, so the publisher cannot refuse for an unrelated reason unnoticed. In the last
  // case the DataList folder is dropped from the device path, which leaves ui_main.unity3d, the
  // name the bundle itself takes.
  const std::vector<Case> table = {
      {"unknown dependency", "bundles/ui_main.json", R"({"dependencies": ["ui_missing"]})", "ui_missing"},
      {"depends on itself", "bundles/ui_main.json", R"({"dependencies": ["ui_main"]})", "ui_main"},
      {"unknown setting", "bundles/ui_main.json", R"({"preload": true})", "preload"},
      {"settings not JSON", "bundles/ui_main.json", "{", "ui_main.json"},
      {"stray file", "bundles/readme.txt", "notes", "readme.txt"},
      {"stray file in packages", "packages/notes.txt", "notes", "notes.txt"},
      {"reserved name", "bundles/ResourceList/a.txt", "a", "ResourceList"},
      {"bundle twice", "packages/base/ui_common/a.txt", "a", "ui_common"},
      {"package named like a bundle", "packages/ui_main/other/a.txt", "a", "ui_main"},
      {"bundle and data file on one device path", "data/DataList/ui_main.unity3d", "x", "ui_main.unity3d"},
  };
  for (const auto& refused : table) {
    SCOPED_TRACE(refused.what);
    // A case gets its own copy of the content and its own output, so one bad file cannot cause the
    // next refusal.
    testsupport::TempDir dir;
    fs::copy(content_, dir / "content", fs::copy_options::recursive);
    WriteFile(dir / "content" / refused.file, refused.bytes);
    // The message is needed as well as the exception, hence try and catch rather than
    // EXPECT_THROW.
    try {
      ContentPublisher({dir / "content", dir / "out", "7", "", {}}).Publish();
      ADD_FAILURE() << "published";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find(refused.inMessage), std::string::npos) << failure.what();
    }
    // The refusal has to come before any bundle output reaches the served folder.
    EXPECT_FALSE(fs::exists(dir / "out" / "vud" / "7" / "Android"));
  }
}

}  // namespace
