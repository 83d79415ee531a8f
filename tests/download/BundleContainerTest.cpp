/*
 * Checks how BundleContainer turns a set of bundles into JSON text and back. Sample builds the
 * container that the writing, saving and repeated-key tests share. The exact text is pinned first,
 * then a save and load through a real file, then hand-written JSON that is sparse, reordered or
 * malformed. Parse errors must name both the list and the offending member.
 */
#include <gtest/gtest.h>

#include "download/BundleContainer.h"
#include "support/TestSupport.h"

namespace {

using qz::BundleContainer;
using qz::BundleInfo;

// The values sit at the edges of their types: one crc is above the signed 32-bit maximum, the
// other is negative, and one size needs more than 32 bits. "ui_main" is added first, so output
// sorted by name differs from insertion order.
BundleContainer Sample() {
  BundleContainer container;
  container.version = "12";
  container.AddAssetsInfo("ui_main", BundleInfo("ui_main", "Assets/ResourcesBuild/UI", 3735928559, 5000000000, false,
                                                {"Assets/UI/main_panel.prefab", "Assets/UI/logo.png"}, {"common"}));
  container.AddAssetsInfo("common", BundleInfo("common", "Assets/ResourcesBuild/Common", -7, 10, true, {}, {}));
  return container;
}

TEST(BundleContainerTest, WritesMembersInOrderBundlesByNameWithTwoSpaces) {
  const std::string expected = R"({
  "version": "12",
  "bundles": {
    "common": {
      "name": "common",
      "path": "Assets/ResourcesBuild/Common",
      "crc": -7,
      "size": 10,
      "late": true,
      "assets": [],
      "dependencies": []
    },
    "ui_main": {
      "name": "ui_main",
      "path": "Assets/ResourcesBuild/UI",
      "crc": 3735928559,
      "size": 5000000000,
      "late": false,
      "assets": [
        "Assets/UI/main_panel.prefab",
        "Assets/UI/logo.png"
      ],
      "dependencies": [
        "common"
      ]
    }
  }
})";
  EXPECT_EQ(Sample().ToJsonText(), expected);
}

TEST(BundleContainerTest, SavedAndLoadedAgainGivesEqualBundles) {
  testsupport::TempDir dir;
  // Neither folder level exists yet, so Save has to create both.
  const auto folder = dir.path() / "lists" / "new";
  Sample().Save(folder, "ResourceList", true);
  BundleContainer loaded;
  loaded.Load(folder / "ResourceList.dat");
  EXPECT_EQ(loaded, Sample());
  // Keeps the low 32 bits: 5000000000 - 4294967296 = 705032704.
  EXPECT_EQ(loaded.bundles.at("ui_main").size32(), static_cast<std::int32_t>(5000000000 & 0xffffffff));
}

TEST(BundleContainerTest, ReadsAnyMemberOrderAByteOrderMarkAndAnEmptyBundleSet) {
  auto empty = BundleContainer::FromJsonText(R"({"bundles": {}, "version": "3"})");
  EXPECT_EQ(empty.version, "3");
  EXPECT_TRUE(empty.bundles.empty());

  // Members left out take defaults: an empty version and path, late as false and no assets. The
  // three leading bytes are the UTF-8 byte order mark, which must be skipped.
  auto reordered = BundleContainer::FromJsonText(
      "\xEF\xBB\xBF{\"bundles\": {\"a\": {\"dependencies\": [\"b\"], \"size\": 2, \"crc\": 1, \"name\": \"a\"}}}");
  EXPECT_EQ(reordered.version, "");
  ASSERT_EQ(reordered.bundles.size(), 1u);
  EXPECT_EQ(reordered.bundles.at("a"), BundleInfo("a", "", 1, 2, false, {}, {"b"}));
}

TEST(BundleContainerTest, MalformedListsFailWithWhatIsWrong) {
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"not json", "not JSON"},
      {"[]", "not a JSON object"},
      {R"({"version": 3})", "\"version\" is not a string"},
      {R"({"bundles": []})", "\"bundles\" is not an object"},
      {R"({"bundles": {"a": 1}})", "bundle \"a\": Bundle entry is not a JSON object"},
      {R"({"bundles": {"a": {"crc": "x"}}})", "\"crc\" is not an integer"},
      {R"({"bundles": {"a": {"size": 18446744073709551615}}})", "\"size\" is not a signed 64-bit integer"},
      {R"({"bundles": {"a": {"assets": [1]}}})", "\"assets\" is not an array of strings"},
      {R"({"bundles": {"a": {"late": 1}}})", "\"late\" is not true or false"},
  };
  // Each message must hold the list name given to FromJsonText as well as the reason. The size
  // case is 2^64 - 1, a valid JSON integer that does not fit a signed 64-bit one.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    try {
      BundleContainer::FromJsonText(c.json, "ResourceList.dat");
      ADD_FAILURE() << "accepted";
    } catch (const std::runtime_error& failure) {
      EXPECT_NE(std::string(failure.what()).find("ResourceList.dat"), std::string::npos) << failure.what();
      EXPECT_NE(std::string(failure.what()).find(c.reason), std::string::npos) << failure.what();
    }
  }
  BundleContainer container;
  EXPECT_THROW(container.Load("/nonexistent/ResourceList.dat"), std::runtime_error);
}

TEST(BundleContainerTest, ARepeatedKeyKeepsTheFirstEntryAndIsLogged) {
  testsupport::LogCapture log;
  BundleContainer container = Sample();
  container.AddAssetsInfo("common", BundleInfo("other", "Elsewhere", 1, 1, false, {}, {}));
  EXPECT_EQ(container.bundles.at("common").path, "Assets/ResourcesBuild/Common");
  // The log names the path of the rejected entry and the key it was added under, not its own name
  // "other".
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Repeat to add : Elsewhere : common"));
  container.Clear();
  EXPECT_TRUE(container.bundles.empty());
  EXPECT_EQ(container.version, "");
}

}  // namespace
