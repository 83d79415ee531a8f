/*
 * Publishes a content folder of scripts, data and pictures into a temporary output and compares
 * the served files and their lists with text computed in the tests. Most tests publish once, alter
 * the content or the output, publish again and look at the summary of added, changed and removed
 * paths, which are relative to the vud folder. The rest check that bad input is refused, and that
 * a refused publish leaves an existing tree untouched down to its file times.
 */
#include "publish/ContentPublisher.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include "compression/ByteSource.h"
#include "compression/LZ4StreamReader.h"
#include "engine/Hash.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using qz::ContentPublisher;
using testsupport::ReadFile;
using testsupport::Snapshot;
using testsupport::WriteFile;

std::string Md5(const std::string& bytes) { return engine::Hash::ToHex(engine::Hash::MD5(bytes), true); }

std::string Decompress(const std::string& stream) {
  qz::MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  qz::LZ4StreamReader reader(source);
  std::vector<std::uint8_t> out;
  reader.ReadToEnd(out);
  return std::string(out.begin(), out.end());
}

class ContentPublisherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = dir_ / "content";
    // These two scripts are the entry scripts the publisher warns about when they are missing, so
    // the default content publishes without warnings.
    WriteFile(content_ / "Lua" / "Logic" / "Game.lua", "Game = {}\n");
    WriteFile(content_ / "Lua" / "Logic" / "Network.lua", "Network = {}\n");
    WriteFile(content_ / "data" / "DataList" / "Table" / "Item.txt", "id|name\n1|sword\n");
    // The first Jma names the list, Jma.dat, and the second belongs to the path on the device. The
    // long run of one letter makes sure that the compressed file is smaller.
    WriteFile(content_ / "pictures" / "Jma" / "Jma" / "role01.jmxa", std::string(5000, 'r') + "tail");
  }

  ContentPublisher::Summary Publish(std::string version = "12",
                                    std::vector<std::pair<std::string, std::string>> urls = {}) {
    return ContentPublisher({content_, dir_ / "out", std::move(version), "", std::move(urls)}).Publish();
  }

  // Paths start below vud, so a versioned file needs its version in front while the two shared
  // listings do not.
  fs::path Served(const std::string& relative) const { return dir_ / "out" / "vud" / relative; }

  testsupport::TempDir dir_;
  fs::path content_;
};

TEST_F(ContentPublisherTest, WritesListsAndFilesOfEveryKind) {
  auto summary = Publish();
  EXPECT_TRUE(summary.changed.empty());
  EXPECT_TRUE(summary.removed.empty());

  // A script line is path|MD5. Lines are joined by a newline with none after the last, so a
  // trailing newline would fail the comparison.
  EXPECT_EQ(ReadFile(Served("12/LuaScripts/LuaScripts.dat")),
            "Lua/Logic/Game.lua|" + Md5("Game = {}\n") + "\nLua/Logic/Network.lua|" + Md5("Network = {}\n"));
  EXPECT_EQ(ReadFile(Served("12/LuaScripts/Lua/Logic/Game.lua")), "Game = {}\n");

  std::string item = "id|name\n1|sword\n";
  // Data lines add the size in bytes, and their path leaves out the DataList folder that gave the
  // list its name.
  EXPECT_EQ(ReadFile(Served("12/ResourcesPacked/DataList.dat")),
            "Table/Item.txt|" + Md5(item) + "|" + std::to_string(item.size()));
  EXPECT_EQ(ReadFile(Served("12/ResourcesPacked/Table/Item.txt")), item);

  std::string picture = std::string(5000, 'r') + "tail";
  std::string stream = ReadFile(Served("12/ResourcesPacked/Jma/role01.jmxa.lz4"));
  EXPECT_EQ(Decompress(stream), picture);
  EXPECT_LT(stream.size(), picture.size());
  // Picture lines carry two sizes, the original and the compressed one. The hash is that of the
  // original, and the listed path lacks the .lz4 ending of the served file.
  EXPECT_EQ(ReadFile(Served("12/ResourcesPacked/Jma.dat")), "Jma/role01.jmxa|" + Md5(picture) + "|" +
                                                                std::to_string(picture.size()) + "|" +
                                                                std::to_string(stream.size()));

  auto versions = nlohmann::json::parse(ReadFile(Served("ResourcePath_ANDROID.dat")));
  EXPECT_EQ(versions, nlohmann::json::parse(R"([{"ExeVer": "1.7", "DataVer": "12"}])"));
  EXPECT_EQ(nlohmann::json::parse(ReadFile(Served("APP_DownloadPath.dat"))), nlohmann::json::array());
  // Two scripts, one data file and one picture make four files; their three lists and the two
  // shared listings bring it to nine.
  EXPECT_EQ(summary.added.size(), 9u);
}

TEST_F(ContentPublisherTest, UnchangedContentChangesNothing) {
  Publish();
  auto before = Snapshot(dir_ / "out");
  auto summary = Publish();
  EXPECT_TRUE(summary.added.empty() && summary.changed.empty() && summary.removed.empty());
  EXPECT_EQ(Snapshot(dir_ / "out"), before);
}

TEST_F(ContentPublisherTest, OneChangedScriptChangesOnlyItsFileAndListEntry) {
  Publish();
  // The old list is read before the second publish overwrites it.
  std::string listBefore = ReadFile(Served("12/LuaScripts/LuaScripts.dat"));
  WriteFile(content_ / "Lua" / "Logic" / "Game.lua", "Game = { level = 2 }\n");
  auto summary = Publish();
  EXPECT_EQ(summary.changed,
            (std::vector<std::string>{"12/LuaScripts/Lua/Logic/Game.lua", "12/LuaScripts/LuaScripts.dat"}));
  EXPECT_TRUE(summary.added.empty() && summary.removed.empty());
  std::string listAfter = ReadFile(Served("12/LuaScripts/LuaScripts.dat"));
  // Game's line is first, so cutting both lists at the first newline leaves just Network's line to
  // compare.
  EXPECT_EQ(listAfter.substr(listAfter.find('\n')), listBefore.substr(listBefore.find('\n')));  // Network's line kept
}

TEST_F(ContentPublisherTest, RemovedContentIsRemovedFromTheTree) {
  Publish();
  fs::remove(content_ / "Lua" / "Logic" / "Network.lua");
  fs::remove_all(content_ / "pictures");
  auto summary = Publish();
  // LuaScripts.dat stays, since one script is left to list, but Jma.dat goes along with its last
  // picture.
  EXPECT_EQ(summary.removed, (std::vector<std::string>{"12/LuaScripts/Lua/Logic/Network.lua",
                                                       "12/ResourcesPacked/Jma.dat",
                                                       "12/ResourcesPacked/Jma/role01.jmxa.lz4"}));
  // A folder left empty is removed too.
  EXPECT_FALSE(fs::exists(Served("12/ResourcesPacked/Jma")));
  EXPECT_EQ(ReadFile(Served("12/LuaScripts/LuaScripts.dat")), "Lua/Logic/Game.lua|" + Md5("Game = {}\n"));
}

TEST_F(ContentPublisherTest, ListingsKeepOtherEntriesAndReplaceTheirOwn) {
  // The listings are put in place before the first publish, as if other releases had written them.
  // The entry for 1.7 moves from 11 to 12 in its old position, the one for 1.6 is kept, and the
  // new platform is appended.
  WriteFile(Served("ResourcePath_ANDROID.dat"),
            R"([{"ExeVer": "1.6", "DataVer": "9"}, {"ExeVer": "1.7", "DataVer": "11"}])");
  WriteFile(Served("APP_DownloadPath.dat"), R"([{"Platform": "TW_iOS", "Url": "https://apps.example/ios"}])");
  Publish("12", {{"TW_Android", "https://play.example/app"}});
  EXPECT_EQ(nlohmann::json::parse(ReadFile(Served("ResourcePath_ANDROID.dat"))),
            nlohmann::json::parse(R"([{"ExeVer": "1.6", "DataVer": "9"}, {"ExeVer": "1.7", "DataVer": "12"}])"));
  EXPECT_EQ(nlohmann::json::parse(ReadFile(Served("APP_DownloadPath.dat"))),
            nlohmann::json::parse(R"([{"Platform": "TW_iOS", "Url": "https://apps.example/ios"},
                                      {"Platform": "TW_Android", "Url": "https://play.example/app"}])"));
}

TEST_F(ContentPublisherTest, RefusesWhatTheListsCannotCarry) {
  // The version becomes a folder name, so one containing a slash is refused.
  EXPECT_THROW(Publish("../12"), std::runtime_error);
  EXPECT_THROW(Publish("a/b"), std::runtime_error);

  // The bar separates the fields of a list line, so a name containing it could not be read back.
  // The file is removed again so that the next refusal has a cause of its own.
  WriteFile(content_ / "Lua" / "bad|name.lua", "x");
  EXPECT_THROW(Publish(), std::runtime_error);
  fs::remove(content_ / "Lua" / "bad|name.lua");

  // A data file and a picture file would land on the same device path.
  WriteFile(content_ / "data" / "DataList" / "Jma" / "role01.jmxa", "clash");
  EXPECT_THROW(Publish(), std::runtime_error);
  fs::remove_all(content_ / "data" / "DataList" / "Jma");

  // A listing that cannot be parsed stops the publish and keeps its text, because replacing it
  // would lose the entries of other releases.
  std::string listingText = "{not json";
  WriteFile(Served("ResourcePath_ANDROID.dat"), listingText);
  EXPECT_THROW(Publish(), std::runtime_error);
  EXPECT_EQ(ReadFile(Served("ResourcePath_ANDROID.dat")), listingText);
}

// Everything below a folder, files and folders, with bytes and times.
std::map<std::string, std::pair<std::string, fs::file_time_type>> Tree(const fs::path& folder) {
  // Keys are relative paths with forward slashes. A folder gets a marker in place of bytes. With
  // the write times included, a file rewritten with the same bytes still counts as different.
  std::map<std::string, std::pair<std::string, fs::file_time_type>> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    entries[fs::relative(entry.path(), folder).generic_string()] = {
        entry.is_regular_file() ? ReadFile(entry.path()) : std::string("<folder>"), entry.last_write_time()};
  }
  return entries;
}

TEST_F(ContentPublisherTest, AFailedRepublishLeavesTheServedTreeAsItWas) {
  Publish("1");
  const auto before = Tree(dir_ / "out");
  // A valid change waits in the content during all three failures, so a publish that wrote its
  // good files before failing would be noticed.
  WriteFile(content_ / "Lua" / "Logic" / "Game.lua", "Game = { level = 2 }\n");
  struct Case {
    const char* name;
    fs::path file;
    std::string bytes;
  };
  const Case cases[] = {
      {"a name the lists cannot carry", content_ / "Lua" / "z|bad.lua", "x"},
      {"a bundle that depends on nothing there", content_ / "bundles" / "ui.json", R"({"dependencies": ["gone"]})"},
      {"an unknown top-level folder", content_ / "lua" / "Logic" / "Game.lua", "Game = {}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The bundle case needs a real bundle folder beside its settings, so that the missing
    // dependency is what gets refused.
    if (std::string(c.name).find("bundle") != std::string::npos) WriteFile(content_ / "bundles" / "ui" / "a.txt", "a");
    WriteFile(c.file, c.bytes);
    EXPECT_THROW(Publish("1"), std::runtime_error);
    EXPECT_EQ(Tree(dir_ / "out"), before);
    // All three cleanups run after any case; removing a path that does not exist is no error.
    fs::remove_all(content_ / "bundles");
    fs::remove_all(content_ / "lua");
    fs::remove(content_ / "Lua" / "z|bad.lua");
  }
  // Fixed, it publishes: the script and its list entry change together.
  auto summary = Publish("1");
  EXPECT_EQ(summary.changed,
            (std::vector<std::string>{"1/LuaScripts/Lua/Logic/Game.lua", "1/LuaScripts/LuaScripts.dat"}));
  EXPECT_NE(ReadFile(Served("1/LuaScripts/LuaScripts.dat")).find(Md5("Game = { level = 2 }\n")), std::string::npos);
  // No entry with .publishing in its name may remain beside the served folders, even after the
  // failed attempts.
  for (const auto& entry : fs::directory_iterator(dir_ / "out" / "vud"))
    EXPECT_EQ(entry.path().filename().string().find(".publishing"), std::string::npos) << entry.path();
}

TEST_F(ContentPublisherTest, TheSwapKeepsUnchangedFilesAndFilesTheContentDoesNotOwn) {
  Publish();
  // This file is put straight into the served folder and has no source in the content, so the
  // publisher must neither remove nor replace it.
  WriteFile(Served("12/notes.txt"), "kept");
  const auto networkBefore = fs::last_write_time(Served("12/LuaScripts/Lua/Logic/Network.lua"));
  WriteFile(content_ / "Lua" / "Logic" / "Game.lua", "Game = { level = 3 }\n");
  Publish();
  EXPECT_EQ(ReadFile(Served("12/notes.txt")), "kept");
  // The bytes alone would not show a rewrite of the same script, so its write time is compared.
  EXPECT_EQ(fs::last_write_time(Served("12/LuaScripts/Lua/Logic/Network.lua")), networkBefore);
  EXPECT_EQ(ReadFile(Served("12/LuaScripts/Lua/Logic/Game.lua")), "Game = { level = 3 }\n");
}

TEST_F(ContentPublisherTest, UnknownTopLevelFoldersAreRefusedByName) {
  WriteFile(content_ / "lua" / "Logic" / "Game.lua", "Game = {}");
  WriteFile(content_ / "Pictures" / "x.png", "x");
  try {
    Publish();
    FAIL() << "published a content folder with lua/";
  } catch (const std::runtime_error& failure) {
    // Both folders are reported at once in sorted order, where the capital P comes before the
    // small l although lua/ was created first.
    EXPECT_NE(std::string(failure.what()).find("unknown top-level folders Pictures/, lua/"), std::string::npos)
        << failure.what();
  }
  // The check must run before the output folder is created.
  EXPECT_FALSE(fs::exists(dir_ / "out")) << "a refused first publish leaves nothing behind";
}

TEST_F(ContentPublisherTest, MissingEntryScriptsAreWarnedAbout) {
  // A missing entry script only adds a warning and the publish still goes through. Without the Lua
  // folder both scripts are missing, which gives two.
  EXPECT_TRUE(Publish().warnings.empty());
  fs::remove(content_ / "Lua" / "Logic" / "Network.lua");
  auto warnings = Publish().warnings;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("has no Lua/Logic/Network.lua"), std::string::npos) << warnings[0];
  fs::remove_all(content_ / "Lua");
  EXPECT_EQ(Publish().warnings.size(), 2u);
}

TEST_F(ContentPublisherTest, FilesWhereFoldersBelongAreRefusedInOneLine) {
  WriteFile(dir_ / "file", "x");
  struct Case {
    fs::path content, out;
    std::string message;
  };
  // The same plain file stands in once for the content folder and once for the output. A missing
  // content folder has a message different from that of a file in its place.
  const Case cases[] = {
      {dir_ / "file", dir_ / "out", "content " + (dir_ / "file").string() + " is not a folder"},
      {dir_ / "missing", dir_ / "out", "content folder " + (dir_ / "missing").string() + " does not exist"},
      {content_, dir_ / "file", "output " + (dir_ / "file").string() + " is not a folder"},
  };
  for (const Case& c : cases) {
    try {
      ContentPublisher({c.content, c.out, "12", "", {}}).Publish();
      ADD_FAILURE() << c.message;
    } catch (const std::runtime_error& failure) {
      // The whole message is compared, so extra text or a second line would fail.
      EXPECT_EQ(failure.what(), c.message);
    }
  }
}

}  // namespace
