// Picture packs in a content folder: picpacks/<LIST>/<ETCJmg|ETCPmg>/<PACK>/
// published as picture files of the list.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "compression/ByteSource.h"
#include "compression/LZ4StreamReader.h"
#include "publish/ContentPublisher.h"
#include "engine/Hash.h"
#include "engine/Texture2D.h"
#include "support/TestSupport.h"
#include "textures/formats/PicturePack.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Unpacks a whole served .lz4 file in memory. The source is given a view of the string's bytes, so
// the string has to live until ReadToEnd is done.
std::vector<std::uint8_t> Decompress(const std::string& stream) {
  qz::MemorySource source(std::span(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  qz::LZ4StreamReader reader(source);
  std::vector<std::uint8_t> out;
  reader.ReadToEnd(out);
  return out;
}

std::string Png(int width, int height) {
  auto bytes = engine::Texture2D::Create(width, height)->EncodeToPNG();
  return {bytes.begin(), bytes.end()};
}

// Builds a content folder with one loose picture and two packs for PictureList, and one pack for
// Extra, which has no folder under pictures/. The file icons.json lies beside the folder icons and
// sets that pack's format; ui has no such file and gets the default of its folder.
class PicturePackPublishTest : public ::testing::Test {
 protected:
  void SetUp() override {
    content_ = dir_ / "content";
    WriteFile(content_ / "pictures" / "PictureList" / "Pictures" / "loose.bin", "loose");
    WriteFile(content_ / "picpacks" / "PictureList" / "ETCJmg" / "ui" / "bg.png", Png(8, 4));
    WriteFile(content_ / "picpacks" / "PictureList" / "ETCJmg" / "ui" / "frame.png", Png(4, 4));
    WriteFile(content_ / "picpacks" / "PictureList" / "ETCPmg" / "icons" / "coin.png", Png(2, 2));
    WriteFile(content_ / "picpacks" / "PictureList" / "ETCPmg" / "icons.json", R"({"format": "rgb565"})");
    WriteFile(content_ / "picpacks" / "Extra" / "ETCPmg" / "more" / "gem.png", Png(2, 2));
  }
  // Each call makes a new publisher, so a second call knows the first only by what is on disk. The
  // version "3" reappears in the path built by Served.
  void Publish() { qz::ContentPublisher({content_, dir_ / "out", "3", "", {}}).Publish(); }
  fs::path Served(const std::string& relative) const { return dir_ / "out" / "vud" / "3" / "ResourcesPacked" / relative; }

  testsupport::TempDir dir_;
  fs::path content_;
};

TEST_F(PicturePackPublishTest, PacksJoinTheirPictureListAsLz4PictureFiles) {
  Publish();
  std::istringstream list(ReadFile(Served("PictureList.dat")));
  std::vector<std::string> paths;
  // The path is the part of a list line before the first '|'. The listed names lack the .lz4
  // ending that the served files have.
  for (std::string line; std::getline(list, line);) paths.push_back(line.substr(0, line.find('|')));
  EXPECT_EQ(paths, (std::vector<std::string>{"ETCJmg/ui.jmg", "ETCPmg/icons.pmg", "Pictures/loose.bin"}));

  auto ui = Decompress(ReadFile(Served("ETCJmg/ui.jmg.lz4")));
  auto entries = qz::PicturePack::ParseIndex(ui, "ui.jmg");
  // An assertion that stops the test, because entries[0] is read next.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "bg");
  auto record = qz::PicturePack::ParseRecord(ui, entries[0], "ui.jmg");
  EXPECT_EQ(record.formatCode, static_cast<int>(engine::TextureFormat::ETC_RGB4));
  EXPECT_EQ(record.width, 8);
  const std::string uiBytes(ui.begin(), ui.end());
  // The hash and size in the list describe the unpacked file, not the .lz4 that is served, so both
  // are computed from the decompressed bytes.
  EXPECT_NE(ReadFile(Served("PictureList.dat")).find("ETCJmg/ui.jmg|" + engine::Hash::ToHex(engine::Hash::MD5(uiBytes), true) +
                                                     "|" + std::to_string(ui.size()) + "|"),
            std::string::npos);

  auto icons = Decompress(ReadFile(Served("ETCPmg/icons.pmg.lz4")));
  // The pack holds one picture, so index 0 is coin. Its RGB565 code shows that icons.json was
  // applied.
  auto coin = qz::PicturePack::ParseRecord(icons, qz::PicturePack::ParseIndex(icons, "icons")[0], "icons");
  EXPECT_EQ(coin.formatCode, static_cast<int>(engine::TextureFormat::RGB565));
  // Extra exists only under picpacks, yet a list file is written for it.
  EXPECT_NE(ReadFile(Served("Extra.dat")).find("ETCPmg/more.pmg|"), std::string::npos);
}

TEST_F(PicturePackPublishTest, RepublishingChangesNothing) {
  Publish();
  auto before = fs::last_write_time(Served("ETCJmg/ui.jmg.lz4"));
  auto bytes = ReadFile(Served("ETCJmg/ui.jmg.lz4"));
  Publish();
  EXPECT_EQ(ReadFile(Served("ETCJmg/ui.jmg.lz4")), bytes);
  // Equal bytes would also result from writing the file again; the unchanged time shows that it
  // was left alone.
  EXPECT_EQ(fs::last_write_time(Served("ETCJmg/ui.jmg.lz4")), before);
}

// A file to add to the valid content folder, with its path relative to that folder, and a text
// that the resulting error must contain.
struct RefusedCase {
  const char* file;
  const char* content;
  const char* message;
};

class RefusedPicturePacks : public PicturePackPublishTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(RefusedPicturePacks, StopThePublishingNamingTheFile) {
  WriteFile(content_ / GetParam().file, GetParam().content);
  try {
    Publish();
    // FAIL returns from the test, so the check after the catch block runs only when publishing
    // threw as expected.
    FAIL() << "published";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find(GetParam().message), std::string::npos) << failure.what();
  }
  // This file lies above the version folders. Its absence means a refused publish has not
  // announced the new version.
  EXPECT_FALSE(fs::exists(dir_ / "out" / "vud" / "ResourcePath_ANDROID.dat"));
}

// The last row needs no bad content: its loose file has the very path that the pack ui is
// published under, and the clash itself is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, RefusedPicturePacks,
    ::testing::Values(RefusedCase{"picpacks/PictureList/ETCJmg/ui/notes.txt", "x", "holds only PNG and JPEG"},
                      RefusedCase{"picpacks/PictureList/Other/x/a.png", "x", "holds only ETCJmg/ and ETCPmg/"},
                      RefusedCase{"picpacks/PictureList/ETCJmg/ui/a_name_far_too_long_for.png", "x", "longer than 23"},
                      RefusedCase{"picpacks/PictureList/ETCJmg/ui.json", R"({"format": "dxt1"})", "unknown picture format"},
                      RefusedCase{"picpacks/PictureList/ETCJmg/ui/broken.png", "not a png", "broken.png"},
                      RefusedCase{"pictures/PictureList/ETCJmg/ui.jmg", "clash", "ui.jmg"}));

}  // namespace
