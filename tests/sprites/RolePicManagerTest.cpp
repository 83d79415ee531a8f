/*
 * Checks how role picture packs in a folder are indexed and how single pictures are then fetched
 * from them. The tests write small packs to a temporary folder, call RolePicManager::Init to read
 * their indexes, and use Find and Count for the index or Get for the parsed picture. The manager's
 * state is static, so the fixture clears it after each test. Much of its behaviour shows only in
 * the log, and where a LogCapture is created, before or after Init, decides which messages a test
 * sees.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "SpriteFixtures.h"
#include "engine/Application.h"
#include "engine/Resources.h"
#include "sprites/JmaIndex.h"
#include "sprites/RolePicManager.h"
#include "support/TestSupport.h"

namespace {

using namespace spritetest;
using qz::JmaPackEntry;
using qz::JmpWriter;
using qz::RolePicManager;
using testsupport::LogCapture;
using testsupport::TempDir;

// The record holds animation 8 with one frame whose stored 2 x 2 rectangle is filled with the
// given index. Giving entries different fills lets a test tell which pack a fetched picture came
// from.
JmaPackEntry Entry(ERolePart part, std::uint16_t picId, std::uint8_t fill) {
  return {part, picId, Record({{8, {Frame(4, 4, 0, 0, 2, 2, fill)}}})};
}

// The package number goes into both the index and the file name. Tests that need the two to
// differ, or need damaged bytes, write the file themselves.
void WritePack(const TempDir& dir, std::uint16_t package, const std::vector<JmaPackEntry>& entries) {
  const auto bytes = JmpWriter::WritePack(package, entries);
  testsupport::WriteFile(dir / qz::JmpInfo::FileName(package), std::string(bytes.begin(), bytes.end()));
}

// Reads a palette index, not a colour, so the result is the fill passed to Entry. It needs a
// picture that was found, because the pointer is used unchecked.
std::uint8_t FirstPixel(const std::shared_ptr<Jmp>& jmp) { return jmp->GetBmp(8, 0)->data[0]; }

class RolePicManagerTest : public ::testing::Test {
 protected:
  // Runs before the dir member is destroyed, so the manager lets go of the folder while it still
  // exists.
  void TearDown() override { RolePicManager::Clear(); }
  TempDir dir;
};

TEST_F(RolePicManagerTest, FileNamesHaveFiveDigits) {
  EXPECT_EQ(qz::JmpInfo::FileName(7), "JMA_00007.jmxa");
  EXPECT_EQ(qz::JmpInfo::FileName(65535), "JMA_65535.jmxa");
}

TEST_F(RolePicManagerTest, TheLaterPackInNameOrderWins) {
  // Body 12 is in both packs and hair 5 in the first alone: the later pack replaces single
  // entries, not the whole earlier index, and the replaced body is counted once.
  WritePack(dir, 2, {Entry(ERolePart::Body, 12, 20), Entry(ERolePart::Hair, 5, 21)});
  WritePack(dir, 3, {Entry(ERolePart::Body, 12, 30)});
  LogCapture log;
  RolePicManager::Init(dir.path());
  EXPECT_EQ(RolePicManager::Count(ERolePart::Body), 1u);
  EXPECT_EQ(RolePicManager::Find(ERolePart::Body, 12)->packageId, 3);
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Body, 12, std::nullopt)), 30);
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Hair, 5, std::nullopt)), 21);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Import All JMA Finished !!"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Body Count = 1"));
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Cape Count = 0"));
}

TEST_F(RolePicManagerTest, ClothesPictures3332And2324AreCapes) {
  // Picture 2325 sits next to 2324 to show that the move to Cape goes by exact picture number and
  // not by a range. A moved picture can no longer be found under Clothes.
  WritePack(dir, 1, {Entry(ERolePart::Clothes, 2324, 1), Entry(ERolePart::Clothes, 3332, 2), Entry(ERolePart::Clothes, 2325, 3)});
  RolePicManager::Init(dir.path());
  LogCapture log;
  EXPECT_TRUE(RolePicManager::Get(ERolePart::Cape, 2324, std::nullopt));
  EXPECT_TRUE(RolePicManager::Get(ERolePart::Cape, 3332, std::nullopt));
  EXPECT_FALSE(RolePicManager::Get(ERolePart::Clothes, 2324, std::nullopt));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "JMP [Clothes][2324] Not Found !!"));
  EXPECT_TRUE(RolePicManager::Get(ERolePart::Clothes, 2325, std::nullopt));
}

TEST_F(RolePicManagerTest, OneOpenStreamSwitchedOnlyWhenThePackageChanges) {
  WritePack(dir, 3, {Entry(ERolePart::Body, 1, 1), Entry(ERolePart::Body, 2, 2), Entry(ERolePart::Body, 4, 4)});
  WritePack(dir, 5, {Entry(ERolePart::Hair, 3, 3)});
  RolePicManager::Init(dir.path());
  // Created after Init so that the import's own warnings stay out of the count below.
  LogCapture log;
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Body, 1, std::nullopt)), 1);
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Body, 2, std::nullopt)), 2);
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Hair, 3, std::nullopt)), 3);
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Body, 4, std::nullopt)), 4);
  // The fetches go to packages 3, 3, 5 and 3. The first one opens a stream, the second reuses it,
  // and the other two switch, which makes three warnings.
  EXPECT_EQ(log.Count(engine::LogType::Warning), 3u);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Switch FileStream To JMA_00005.jmxa For 3"));
  EXPECT_EQ(RolePicManager::jmaPackageId(), 3);
}

TEST_F(RolePicManagerTest, PictureZeroIsNoneWithoutAMessage) {
  RolePicManager::Init(dir.path());
  LogCapture log;
  EXPECT_FALSE(RolePicManager::Get(ERolePart::Body, 0, std::nullopt));
  // Picture 0 means that nothing is worn on the part, so it gives an empty result without the "Not
  // Found" error that other absent numbers log.
  EXPECT_TRUE(log.Messages().empty());
}

TEST_F(RolePicManagerTest, AnIndexOnlyPackNamesRecordsOfTheBuiltInPack) {
  TempDir builtin;
  std::filesystem::create_directories(builtin / "FirstPack");
  const std::vector<JmaPackEntry> entries = {Entry(ERolePart::Body, 1001, 44)};
  const auto full = JmpWriter::WritePack(0, entries);
  testsupport::WriteFile(builtin / "FirstPack/JMA_FIRSTPACK.bytes", std::string(full.begin(), full.end()));
  // Both packs are written from the same entries, so the addresses and sizes in the index-only
  // file fit the records of the full built-in pack. With different entries the index would point
  // at the wrong bytes.
  const auto index = JmpWriter::WritePack(0, entries, true);
  testsupport::WriteFile(dir / "JMA_00000.jmxa", std::string(index.begin(), index.end()));
  const auto previous = engine::Application::builtinResourcesPath();
  engine::Application::SetBuiltinResourcesPath(builtin.path());
  RolePicManager::Init(dir.path());
  LogCapture log;
  EXPECT_EQ(FirstPixel(RolePicManager::Get(ERolePart::Body, 1001, std::nullopt)), 44);
  EXPECT_TRUE(log.Contains(engine::LogType::Warning, "Switch FileStream To JMA_00000.jmxa For 1001"));
  // The resources path and the loaded resources are shared by the whole process, so both are put
  // back for the tests that follow.
  engine::Application::SetBuiltinResourcesPath(previous);
  engine::Resources::Clear();
}

TEST_F(RolePicManagerTest, ABadPackEndsTheScanButKeepsWhatWasRead) {
  WritePack(dir, 1, {Entry(ERolePart::Body, 1, 1)});
  auto bytes = JmpWriter::WritePack(2, {Entry(ERolePart::Hair, 2, 2), Entry(ERolePart::Hair, 3, 3)});
  // An index is a 2-byte count followed by 93 bytes per entry. This length leaves entry 0 whole
  // and 40 bytes of entry 1, which the error counts from zero as entry 1 of 2.
  bytes.resize(2 + 93 + 40);
  testsupport::WriteFile(dir / "JMA_00002.jmxa", std::string(bytes.begin(), bytes.end()));
  WritePack(dir, 3, {Entry(ERolePart::Helm, 4, 4)});
  LogCapture log;
  RolePicManager::Init(dir.path());
  EXPECT_TRUE(RolePicManager::Find(ERolePart::Body, 1));
  EXPECT_FALSE(RolePicManager::Find(ERolePart::Helm, 4)) << "the scan ended at the truncated pack";
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "JMA_00002.jmxa: index truncated at entry 1 of 2"));
}

TEST_F(RolePicManagerTest, UnknownRolePartEndsTheScan) {
  auto bytes = JmpWriter::WritePack(1, {Entry(ERolePart::Body, 1, 1)});
  // Byte 2 is the first one after the count and holds the role part of entry 0.
  bytes[2] = 17;
  testsupport::WriteFile(dir / "JMA_00001.jmxa", std::string(bytes.begin(), bytes.end()));
  LogCapture log;
  RolePicManager::Init(dir.path());
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "role part 17 is not a role part"));
}

TEST_F(RolePicManagerTest, RecordsOutsideTheirPackOrAMissingPackFailTheCaller) {
  auto bytes = JmpWriter::WritePack(1, {Entry(ERolePart::Body, 1, 1)});
  // The records follow the index, so cutting the end leaves the index readable: Init accepts the
  // pack and the failure comes with the first Get of that picture.
  bytes.resize(bytes.size() - 10);  // the record is cut
  testsupport::WriteFile(dir / "JMA_00001.jmxa", std::string(bytes.begin(), bytes.end()));
  const auto other = JmpWriter::WritePack(9, {Entry(ERolePart::Body, 2, 1)});
  // The package number is taken from the index and not from the file name, so fetching body 2
  // looks for the file of package 9, which does not exist.
  testsupport::WriteFile(dir / "JMA_00002.jmxa", std::string(other.begin(), other.end()));  // names package 9
  RolePicManager::Init(dir.path());
  EXPECT_THROW(RolePicManager::Get(ERolePart::Body, 1, std::nullopt), qz::JmpFormatError);
  EXPECT_THROW(RolePicManager::Get(ERolePart::Body, 2, std::nullopt), std::runtime_error);
}

TEST_F(RolePicManagerTest, AfterClearGetFailsUntilInit) {
  WritePack(dir, 1, {Entry(ERolePart::Body, 1, 1)});
  RolePicManager::Init(dir.path());
  RolePicManager::Clear();
  // A cleared manager throws instead of returning an empty pointer, so a missing Init cannot be
  // mistaken for a missing picture.
  EXPECT_THROW(RolePicManager::Get(ERolePart::Body, 1, std::nullopt), std::runtime_error);
  EXPECT_EQ(RolePicManager::jmaPackageId(), 0);
}

TEST_F(RolePicManagerTest, ARepeatedInitKnowsOnlyWhatTheFolderHoldsNow) {
  // Many packs and many Inits: the entries of earlier Inits never come back,
  // however often the folder is read again; one index is larger than a
  // first read of the file brings.
  std::vector<JmaPackEntry> many;
  // 800 entries make an index of 2 + 800 * 93 = 74402 bytes.
  for (std::uint16_t picId = 1000; picId < 1800; ++picId) many.push_back(Entry(ERolePart::Hair, picId, 9));
  WritePack(dir, 1, many);
  // Packages 2 to 200 hold one body each, numbered like the package. That gives 199 bodies, or 198
  // once the last file is removed.
  for (std::uint16_t package = 2; package <= 200; ++package) WritePack(dir, package, {Entry(ERolePart::Body, package, 1)});
  const auto last = dir / qz::JmpInfo::FileName(200);
  const std::string lastBytes = testsupport::ReadFile(last);
  auto expectPacks = [&](const char* when, std::size_t bodies) {
    EXPECT_EQ(RolePicManager::Count(ERolePart::Body), bodies) << when;
    EXPECT_EQ(RolePicManager::Count(ERolePart::Hair), 800u) << when;
    EXPECT_EQ(RolePicManager::Find(ERolePart::Hair, 1799)->packageId, 1) << when;
    // Body 200 exists in the last pack alone, so it has to be known exactly when all 199 bodies
    // are.
    EXPECT_EQ(RolePicManager::Find(ERolePart::Body, 200).has_value(), bodies == 199) << when;
    EXPECT_EQ(RolePicManager::Find(ERolePart::Body, 2)->packageId, 2) << when;
  };
  for (int round = 0; round < 2; ++round) {
    RolePicManager::Init(dir.path());
    expectPacks("all packs", 199);
    std::filesystem::remove(last);
    RolePicManager::Init(dir.path());
    expectPacks("the last pack removed", 198);
    testsupport::WriteFile(last, lastBytes);
    // 330 Inits of 200 packs read 66000 packs, more than a 16-bit counter can number. The second
    // round repeats the checks from that state.
    for (int init = 0; init < 330; ++init) RolePicManager::Init(dir.path());  // past 65535 packs read
    expectPacks("after many Inits", 199);
  }
}

TEST_F(RolePicManagerTest, PacksAreTheJmxaFilesOfTheFolderAndLinksToThem) {
  WritePack(dir, 1, {Entry(ERolePart::Body, 1, 1)});
  TempDir elsewhere;
  WritePack(elsewhere, 2, {Entry(ERolePart::Body, 2, 2)});
  // The link's own name says nothing about its package; it is accepted for its extension and for
  // the regular file it leads to.
  std::filesystem::create_symlink(elsewhere / qz::JmpInfo::FileName(2), dir / "linked.jmxa");
  std::filesystem::create_directory(dir / "folder.jmxa");
  // By the rules of std::filesystem a name that is just a dot and letters has no extension, so
  // this is not a pack.
  testsupport::WriteFile(dir / ".jmxa", "not a pack");
  testsupport::WriteFile(dir / "notes.jmxa.txt", "not a pack");
  std::filesystem::create_symlink(dir / "missing.jmxa", dir / "dangling.jmxa");
  LogCapture log;
  RolePicManager::Init(dir.path());
  EXPECT_EQ(RolePicManager::Count(ERolePart::Body), 2u);
  EXPECT_TRUE(RolePicManager::Find(ERolePart::Body, 2));
  EXPECT_FALSE(log.Contains(engine::LogType::Error, "JMA")) << "nothing else was read as a pack";

  LogCapture missing;
  // A folder that cannot be opened is logged and does not throw. Init still finishes, and the
  // entries of the earlier Init are gone.
  RolePicManager::Init(dir / "absent");
  EXPECT_EQ(RolePicManager::Count(ERolePart::Body), 0u);
  EXPECT_FALSE(RolePicManager::Find(ERolePart::Body, 1));
  EXPECT_TRUE(missing.Contains(engine::LogType::Error, "directory iterator cannot open directory: No such file or directory"));
  EXPECT_TRUE(missing.Contains(engine::LogType::Warning, "Import All JMA Finished !!"));
}

TEST(JmaIndex, EntriesRoundTripAndShortIndexesFail) {
  qz::JmaIndexEntry entry;
  entry.part = ERolePart::Weapon;
  entry.picId = 65535;
  entry.info.packageId = 300;
  entry.info.address = -5;
  entry.info.size = 1 << 30;
  entry.info.jxtData[78] = 9;
  // The same entry is written twice and the second copy is checked, so a wrong entry length would
  // show. The values need the full field widths: 65535 unsigned, -5 signed and 1 << 30 in four
  // bytes.
  const auto bytes = qz::JmaIndex::Write({entry, entry});
  ASSERT_EQ(bytes.size(), 2u + 2 * 93);
  const auto read = qz::JmaIndex::Read(bytes);
  ASSERT_EQ(read.size(), 2u);
  EXPECT_EQ(read[1].picId, 65535);
  EXPECT_EQ(read[1].info.packageId, 300);
  EXPECT_EQ(read[1].info.address, -5);
  EXPECT_EQ(read[1].info.size, 1 << 30);
  EXPECT_EQ(read[1].info.jxtData[78], 9);
  // 100 bytes are the count, one whole entry (95 so far) and 5 bytes of the second. A single byte
  // cuts the count itself.
  EXPECT_THROW(qz::JmaIndex::Read(std::span(bytes).first(100)), qz::JmaFormatError);
  EXPECT_THROW(qz::JmaIndex::Read(std::span(bytes).first(1)), qz::JmaFormatError);
}

}  // namespace
