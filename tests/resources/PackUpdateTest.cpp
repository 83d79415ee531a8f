/*
 * Runs the data and picture updates against a local server and checks the files on disk, the
 * counters, the state, the message and the requests made. A test publishes lists and files with
 * PackedFile or Picture, places older copies with Local, then starts an update and steps the loop
 * until it ends or fails. Progress and results are read from RM, whose values are shared between
 * tests, so SetUp puts the state, sizes and end flags back first. Faults come from the server,
 * from altered files or from a small mounted disk.
 */
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <filesystem>
#include <string>
#include <vector>

#include "compression/CompressManager.h"
#include "engine/Hash.h"
#include "resources/QZResourceManager.h"
#include "support/TestSupport.h"
#include "ResourceFixture.h"

namespace {

namespace fs = std::filesystem;
using EState = qz::QZResourceManager::EState;

std::string Md5Of(const std::string& bytes) { return engine::Hash::ToHex(engine::Hash::MD5(std::string_view(bytes))); }

// Repeatable bytes that depend on length and seed only, so a test can rebuild the expected content
// later. The added part runs from 0 to 40 (10 * 4) and repeats every 55 bytes, which leaves much
// to compress. Two seeds give different bytes at every position.
std::string Content(std::size_t length, char seed) {
  std::string bytes(length, '\0');
  for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + (i % 11) * (i % 5));
  return bytes;
}

// The data and picture updates against files below "/vud/1.0/ResourcesPacked/".
class PackUpdateTest : public qztest::ResourceFixture {
 protected:
  void SetUp() override {
    ResourceFixture::SetUp();
    RM::resourceVersion = "1.0";
    RM::set_state(EState::Normal);
    RM::currentDownloadSize = RM::currentDepressSize = 0;
    // RunPictures and RunData wait for these flags, so one left true by an earlier test could end
    // the wait before the new update has done its work.
    RM::checkImageDone = RM::dataDownloadDone = false;
  }

  void PackedFile(const std::string& name, const std::string& content) {
    ServerFile("1.0/ResourcesPacked/" + name, content);
  }
  // Publishes name + ".lz4" and returns its picture list line.
  std::string Picture(const std::string& name, const std::string& content) {
    // The compressed file goes straight into the server's directory. The line holds the MD5 and
    // size of the unpacked content, then the size of the ".lz4" file, so the packed size can only
    // be read after Compress has written it. No line feed is added; callers join the lines
    // themselves.
    fs::path packed = server_.path() / "vud/1.0/ResourcesPacked" / (name + ".lz4");
    fs::create_directories(packed.parent_path());
    EXPECT_TRUE(qz::CompressManager::Compress(std::vector<std::uint8_t>(content.begin(), content.end()), packed));
    return name + "|" + Md5Of(content) + "|" + std::to_string(content.size()) + "|" +
           std::to_string(fs::file_size(packed));
  }
  // Reads back what Picture published, so Picture must have run for that name first.
  std::string PackedOf(const std::string& name) {
    return testsupport::ReadFile(server_.path() / "vud/1.0/ResourcesPacked" / (name + ".lz4"));
  }
  int RequestsOf(const std::string& name) { return RequestsFor("/vud/1.0/ResourcesPacked/" + name); }
  void Local(const std::string& name, const std::string& content) {
    fs::create_directories((data_ / name).parent_path());
    testsupport::WriteFile(data_ / name, content);
  }
  std::string LocalText(const std::string& name) { return testsupport::ReadFile(data_ / name); }

  // False means the flag was not set within the limit. An update that cannot finish leaves the
  // flag unset, so tests of such failures wait for the message or the state instead.
  bool RunData(bool checkSize, std::vector<std::string> lists) {
    RM::UpdateDataPacked(checkSize, std::move(lists));
    return loop_.StepUntil([] { return RM::dataDownloadDone; }, 20);
  }
  // The picture task has ended once the lists are examined and the poll has
  // reset the loader's batch (every counter back to 0).
  bool RunPictures(bool checkSize, std::vector<std::string> lists) {
    RM::UpdateImagePack(checkSize, std::move(lists));
    return loop_.StepUntil(
        [] {
          // Totals of 0 are not enough alone, as they also hold while nothing is queued yet;
          // checkImageDone shows that the lists have been gone through.
          return RM::checkImageDone && RM::imageTotalDownloadSize() == 0 && RM::imageTotalDecompressCount() == 0;
        },
        20);
  }
};

TEST_F(PackUpdateTest, ATrailingLineFeedCountsAsALineButNeverAsDone) {
  Local("Data/a.dat", "alpha");
  Local("Data/b.dat", "beta");
  PackedFile("Data.dat", "Data/a.dat|" + Md5Of("alpha") + "|5\nData/b.dat|" + Md5Of("beta") + "|4\n");
  ASSERT_TRUE(RunData(false, {"Data.dat"}));
  // Splitting at line feeds gives two entries and an empty last piece, so 3 lines are counted
  // while only the 2 entries are done. Both local files match their MD5, hence no request for
  // either.
  EXPECT_EQ(RM::dataPackedDownloadCount, 3.0f);
  EXPECT_EQ(RM::dataPackedCount, 2.0f);
  EXPECT_EQ(RequestsOf("Data/a.dat") + RequestsOf("Data/b.dat"), 0);
}

TEST_F(PackUpdateTest, SizeCheckCountsCurrentFilesAndOnlyAddsUpTheOthers) {
  Local("Data/current.dat", "same");
  Local("Data/stale.dat", "old");
  PackedFile("Data.dat", "Data/current.dat|" + Md5Of("same") + "|4\nData/missing.dat|" + Md5Of("m") +
                             "|100\nData/stale.dat|" + Md5Of("new!") + "|50");
  PackedFile("Data/missing.dat", "m");
  ASSERT_TRUE(RunData(true, {"Data.dat"}));
  EXPECT_EQ(RM::dataPackedCount, 1.0f);
  EXPECT_EQ(RM::dataPackedDownloadCount, 3.0f);
  // The sum uses the sizes in the list: 100 for the missing file and 50 for the stale one. The
  // published missing.dat is only 1 byte long, which shows that the list and not the server
  // decides. Data files are not packed, so both sums are equal.
  EXPECT_EQ(RM::currentDownloadSize, 150.0);
  EXPECT_EQ(RM::currentDepressSize, 150.0);
  // An outdated copy stays until a verified new one replaces it.
  EXPECT_EQ(testsupport::ReadFile(data_ / "Data/stale.dat"), "old");
  EXPECT_FALSE(fs::exists(data_ / "Data/missing.dat"));
  EXPECT_EQ(RequestsOf("Data/missing.dat"), 0);
}

TEST_F(PackUpdateTest, UpdateFetchesWhatDiffersAndGoesOnPastBadLines) {
  testsupport::LogCapture log;
  Local("Data/stale.dat", "old");
  PackedFile("Data/stale.dat", "new!");
  PackedFile("Data/sub/missing.dat", "fresh");
  PackedFile("First.dat", "Data/stale.dat|" + Md5Of("new!") + "|4\n");
  // One fault per line: too few fields, a path leaving the data directory, a file the server does
  // not have, and a size that is no number. The good entry comes last, so it is reached only if
  // none of the others stops the update.
  PackedFile("Second.dat", "Data/short.dat|ABC\n../evil.dat|" + Md5Of("x") + "|1\nData/gone.dat|" + Md5Of("g") +
                               "|1\nData/size.dat|ABC|many\nData/sub/missing.dat|" + Md5Of("fresh") + "|5");
  ASSERT_TRUE(RunData(false, {"First.dat", "Second.dat"}));

  EXPECT_EQ(LocalText("Data/stale.dat"), "new!");
  EXPECT_EQ(LocalText("Data/sub/missing.dat"), "fresh");
  EXPECT_EQ(RM::dataPackedCount, 2.0f);
  // First.dat gives 2 lines because of its final line feed and Second.dat gives 5. Skipped and
  // failed lines stay in this total, but only the two fetched files reach dataPackedCount.
  EXPECT_EQ(RM::dataPackedDownloadCount, 7.0f);
  EXPECT_FALSE(fs::exists(data_.path().parent_path() / "evil.dat"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list Second.dat line 1 skipped: has 2 fields"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list Second.dat line 2 skipped: refused path"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list Second.dat line 4 skipped: size (field 3)"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Data/gone.dat"));  // 404: logged, not counted
  EXPECT_TRUE(log.Contains("Update Data : " + RM::GetServerUrl() + "ResourcesPacked/Data/stale.dat?"));
  EXPECT_TRUE(log.Contains("Update All Data Done !! Time = "));
  EXPECT_EQ(RM::state(), EState::Normal);
}

TEST_F(PackUpdateTest, AListThatCannotBeFetchedShowsTheContentMessageAndNeverFinishes) {
  testsupport::LogCapture log;
  // Both kinds of update must report a missing list in the same way, and neither may set its end
  // flag.
  for (bool pictures : {false, true}) {
    if (pictures) RM::UpdateImagePack(false, {"Missing.dat"});
    else RM::UpdateDataPacked(false, {"Missing.dat"});
    ASSERT_TRUE(loop_.StepUntil([&] { return messageVisible(); }));
    EXPECT_EQ(messageText(), RM::ERRORTEXT_CONTENT_PACK);
    EXPECT_FALSE(RM::dataDownloadDone);
    EXPECT_FALSE(RM::checkImageDone);
    // Hides the message before the next round; otherwise the wait for the picture update would be
    // met by the message of the data update.
    manager().uiResource->SetActive(false);
  }
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "ResourcesPacked/Missing.dat?"));
}

TEST_F(PackUpdateTest, PicturesAreTrustedByRecordAndLengthAndFetchedOtherwise) {
  std::string current = Content(3000, 'c'), wrongLength = Content(4000, 'w'), missing = Content(5000, 'm');
  std::string list = Picture("ETCJmg/current.jmg", current) + "\n" + Picture("ETCJmg/short.jmg", wrongLength) +
                     "\n\n" + Picture("ETCJmg/missing.jmg", missing) + "\n";
  PackedFile("Pic.dat", list);
  Local("ETCJmg/current.jmg", current);
  Local("ETCJmg/short.jmg", wrongLength.substr(0, 100));
  // The local Pic.dat is the record of installed pictures, one "path|md5" per line. current.jmg
  // matches its record and its length, so it is not requested. short.jmg has a matching record but
  // 100 bytes instead of 4000, so it is fetched, as is missing.jmg, which has neither file nor
  // record.
  Local("Pic.dat", "ETCJmg/current.jmg|" + Md5Of(current) + "\nETCJmg/short.jmg|" + Md5Of(wrongLength) + "\n");

  ASSERT_TRUE(RunPictures(false, {"Pic.dat"}));
  EXPECT_EQ(RM::state(), EState::Normal);
  EXPECT_EQ(RequestsOf("ETCJmg/current.jmg.lz4"), 0);
  EXPECT_EQ(RequestsOf("ETCJmg/short.jmg.lz4"), 1);
  EXPECT_EQ(RequestsOf("ETCJmg/missing.jmg.lz4"), 1);
  EXPECT_EQ(LocalText("ETCJmg/short.jmg"), wrongLength);
  EXPECT_EQ(LocalText("ETCJmg/missing.jmg"), missing);
  // New records are appended in the order of installation and old lines stay, so short.jmg is now
  // listed twice. The next test covers how such a record is read and tidied.
  EXPECT_EQ(LocalText("Pic.dat"), "ETCJmg/current.jmg|" + Md5Of(current) + "\nETCJmg/short.jmg|" +
                                      Md5Of(wrongLength) + "\nETCJmg/short.jmg|" + Md5Of(wrongLength) +
                                      "\nETCJmg/missing.jmg|" + Md5Of(missing) + "\n");
  EXPECT_EQ(http_.maxConcurrentRequests(), 1);
  EXPECT_TRUE(RM::imageDownloadDone());
}

TEST_F(PackUpdateTest, ARecordWithAPathTwiceIsRewrittenOnceWithTheLaterMd5) {
  std::string picture = Content(2000, 'd');
  PackedFile("Pic.dat", Picture("ETCPmg/d.pmg", picture));
  Local("ETCPmg/d.pmg", picture);
  // The path keeps the place of its first line but takes the MD5 of its last one. Were "0000" to
  // win, the picture would count as outdated and be requested. other.pmg is not in the server's
  // list, yet its record must survive the rewrite.
  Local("Pic.dat", "ETCPmg/d.pmg|0000\nETCPmg/other.pmg|1111\nETCPmg/d.pmg|" + Md5Of(picture) + "\n");
  ASSERT_TRUE(RunPictures(false, {"Pic.dat"}));
  EXPECT_EQ(LocalText("Pic.dat"), "ETCPmg/d.pmg|" + Md5Of(picture) + "\nETCPmg/other.pmg|1111\n");
  EXPECT_EQ(RequestsOf("ETCPmg/d.pmg.lz4"), 0);
}

TEST_F(PackUpdateTest, SyncingJmaRemovesAnimationPacksOneToHundredFirst) {
  // 1 and 100 are the ends of the removed range and 101 is just past it. The others have no
  // number, or a number in range with another extension, and must stay.
  for (const char* name : {"JMA_00001.jmxa", "JMA_00100.jmxa", "JMA_00101.jmxa", "JMA_abc.jmxa", "JMA.jmxa",
                           "JMA_00005.txt"}) {
    Local(std::string("Jma/") + name, "old");
  }
  // An empty list leaves nothing to fetch, so the removal does not depend on any entry.
  PackedFile("Jma.dat", "");
  ASSERT_TRUE(RunPictures(false, {"Jma.dat"}));
  EXPECT_FALSE(fs::exists(data_ / "Jma/JMA_00001.jmxa"));
  EXPECT_FALSE(fs::exists(data_ / "Jma/JMA_00100.jmxa"));
  for (const char* kept : {"JMA_00101.jmxa", "JMA_abc.jmxa", "JMA.jmxa", "JMA_00005.txt"}) {
    EXPECT_TRUE(fs::exists(data_ / "Jma" / kept)) << kept;
  }
}

TEST_F(PackUpdateTest, SizeCheckDecompressesACompleteLeftOverAndAddsUpTheRest) {
  std::string leftover = Content(6000, 'l'), partial = Content(7000, 'p');
  std::string list = Picture("Jma/JMA_00200.jmxa", leftover) + "\n" + Picture("Jma/JMA_00201.jmxa", partial);
  PackedFile("Jma.dat", list);
  // A left-over ".lz4" of the full listed size is unpacked without a request, even in a size
  // check, then deleted and recorded. The 10-byte one is deleted and its picture counts as still
  // to be fetched.
  Local("Jma/JMA_00200.jmxa.lz4", PackedOf("Jma/JMA_00200.jmxa"));
  Local("Jma/JMA_00201.jmxa.lz4", PackedOf("Jma/JMA_00201.jmxa").substr(0, 10));

  ASSERT_TRUE(RunPictures(true, {"Jma.dat"}));
  EXPECT_EQ(LocalText("Jma/JMA_00200.jmxa"), leftover);
  EXPECT_FALSE(fs::exists(data_ / "Jma/JMA_00200.jmxa.lz4"));
  EXPECT_FALSE(fs::exists(data_ / "Jma/JMA_00201.jmxa.lz4"));
  EXPECT_FALSE(fs::exists(data_ / "Jma/JMA_00201.jmxa"));
  // Only the partial picture is added up: its packed size to the download and its 7000 unpacked
  // bytes to the decompression. The left-over already installed adds nothing.
  EXPECT_EQ(RM::currentDownloadSize, static_cast<double>(PackedOf("Jma/JMA_00201.jmxa").size()));
  EXPECT_EQ(RM::currentDepressSize, static_cast<double>(partial.size()));
  EXPECT_EQ(LocalText("Jma.dat"), "Jma/JMA_00200.jmxa|" + Md5Of(leftover) + "\n");
  EXPECT_EQ(RequestsOf("Jma/JMA_00200.jmxa.lz4") + RequestsOf("Jma/JMA_00201.jmxa.lz4"), 0);
}

TEST_F(PackUpdateTest, ALeftOverOfAnotherSizeIsFetchedAgain) {
  std::string picture = Content(9000, 'r');
  PackedFile("Pic.dat", Picture("ETCJmg/r.jmg", picture));
  // These 9 bytes are fewer than the packed size in the list, so the file must be replaced and not
  // decompressed.
  Local("ETCJmg/r.jmg.lz4", "truncated");
  ASSERT_TRUE(RunPictures(false, {"Pic.dat"}));
  EXPECT_EQ(RequestsOf("ETCJmg/r.jmg.lz4"), 1);
  EXPECT_EQ(LocalText("ETCJmg/r.jmg"), picture);
}

TEST_F(PackUpdateTest, HostileAndBrokenPictureLinesAreSkippedAndTheRestUpdates) {
  testsupport::LogCapture log;
  std::string good = Content(1000, 'g');
  // The first line has all four fields, so it is refused for its path alone; the second lacks the
  // packed size that picture lines need.
  PackedFile("Pic.dat", "../../outside.jmg|AB|1|1\nETCJmg/few.jmg|AB|1\n" + Picture("ETCJmg/good.jmg", good));
  // List names are checked like the paths inside them. The refused second list is logged and
  // passed over, and the run still ends in the Normal state.
  ASSERT_TRUE(RunPictures(false, {"Pic.dat", "../Pic.dat"}));
  EXPECT_EQ(LocalText("ETCJmg/good.jmg"), good);
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list Pic.dat line 1 skipped: refused path"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list Pic.dat line 2 skipped: has 3 fields"));
  EXPECT_TRUE(log.Contains(engine::LogType::Error, "Packed list skipped: refused unsafe name \"../Pic.dat\""));
  EXPECT_EQ(RequestsOf("../../outside.jmg.lz4"), 0);
  EXPECT_FALSE(fs::exists(data_.path().parent_path().parent_path() / "outside.jmg"));
  EXPECT_EQ(RM::state(), EState::Normal);
}

struct PictureFault {
  // Becomes the last part of the test's name, where googletest accepts only letters, digits and
  // underscores.
  const char* name;
  // The server's ".lz4" file and its address path.
  void (*arrange)(testsupport::LoopbackServer& server, const fs::path& file, const std::string& path);
  EState state;
};

// WithParamInterface adds GetParam without a second testing::Test base, which TestWithParam would
// bring in beside the one from the fixture.
class PackUpdateFaultTest : public PackUpdateTest, public testing::WithParamInterface<PictureFault> {};

TEST_P(PackUpdateFaultTest, ShowsTheMessageOfTheErrorState) {
  std::string picture = Content(40000, 'z');
  PackedFile("Pic.dat", Picture("ETCJmg/z.jmg", picture));
  // Must follow Picture, because the faults read or overwrite the ".lz4" file it published. The
  // list keeps the MD5 and sizes of the intact picture.
  GetParam().arrange(http_, server_.path() / "vud/1.0/ResourcesPacked/ETCJmg/z.jmg.lz4",
                     "/vud/1.0/ResourcesPacked/ETCJmg/z.jmg.lz4");
  // A failed batch also sets checkImageDone and resets its totals, so the wait succeeds here and
  // the outcome shows only in the state.
  ASSERT_TRUE(RunPictures(false, {"Pic.dat"}));
  EXPECT_EQ(RM::state(), GetParam().state);
  ASSERT_TRUE(messageVisible());
  const std::string expected = GetParam().state == EState::SaveDataError  ? RM::ERRORTEXT_SAVE_DATA
                               : GetParam().state == EState::DepressError ? RM::ERRORTEXT_DEPRESS_DATA
                                                                          : RM::ERRORTEXT_DATA;
  EXPECT_EQ(messageText(), expected);
  EXPECT_FALSE(fs::exists(data_ / "ETCJmg/z.jmg"));
  // No record may exist for a picture that was not installed, or a later update could take it for
  // current.
  EXPECT_FALSE(fs::exists(data_ / "Pic.dat"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, PackUpdateFaultTest,
    testing::Values(PictureFault{"ConnectionDroppedMidFile",
                                 [](testsupport::LoopbackServer& server, const fs::path& file, const std::string& path) {
                                   std::string packed = testsupport::ReadFile(file);
                                   server.ResetAfter(path, packed, packed.size() / 3);
                                 },
                                 EState::LoadDataError},
                    PictureFault{"CorruptLz4",
                                 [](testsupport::LoopbackServer&, const fs::path& file, const std::string&) {
                                   // Same length, so the list's size still matches.
                                   std::string corrupt = testsupport::ReadFile(file);
                                   // XOR with a value other than zero changes each byte it
                                   // touches, here every third one from index 8 on.
                                   for (std::size_t i = 8; i < corrupt.size(); i += 3) corrupt[i] ^= 0x5A;
                                   testsupport::WriteFile(file, corrupt);
                                 },
                                 // A stream that does not decompress is no full disk.
                                 EState::DepressError}),
    [](const testing::TestParamInfo<PictureFault>& info) { return std::string(info.param.name); });

TEST_F(PackUpdateTest, AFullDiskIsASaveErrorForDataAndPictures) {
  fs::create_directories(data_ / "Full");
  // Mounting needs rights that an ordinary user lacks, so the test is skipped where it is refused.
  if (::mount("tmpfs", (data_ / "Full").c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here";
  }
  // 300000 bytes cannot fit on the 64k disk. Noise hardly compresses, so the ".lz4" file is too
  // large for it as well.
  std::string noise(300000, '\0');
  std::uint32_t x = 99;
  // The product wraps at 32 bits, which is defined for unsigned values. The top 8 bits are taken
  // because the low bits of such a generator repeat after short periods.
  for (char& c : noise) c = static_cast<char>((x = x * 1664525 + 1013904223) >> 24);
  PackedFile("Pic.dat", Picture("Full/noise.jmg", noise));
  PackedFile("Data.dat", "Full/noise.dat|" + Md5Of(noise) + "|" + std::to_string(noise.size()));
  PackedFile("Full/noise.dat", noise);

  // Results are only stored until the disk is unmounted. A failing ASSERT returns from the test at
  // once and would leave the tmpfs mounted inside the data directory.
  bool picturesEnded = RunPictures(false, {"Pic.dat"});
  EState afterPictures = RM::state();
  // Without this the wait below would end at once on the error left by the pictures.
  RM::set_state(EState::Normal);
  RM::UpdateDataPacked(false, {"Data.dat"});
  // Waits for the state, since a failed data update never sets dataDownloadDone.
  bool dataFailed = loop_.StepUntil([] { return RM::state() != EState::Normal; });
  ::umount((data_ / "Full").c_str());

  ASSERT_TRUE(picturesEnded);
  EXPECT_EQ(afterPictures, EState::SaveDataError);
  ASSERT_TRUE(dataFailed);
  EXPECT_EQ(RM::state(), EState::SaveDataError);
  EXPECT_EQ(messageText(), RM::ERRORTEXT_SAVE_DATA);
  EXPECT_FALSE(RM::dataDownloadDone);
}

TEST_F(PackUpdateTest, AfterAFailureALaterBatchEndsAtOnceWithTheSameError) {
  std::string first = Content(3000, '1'), second = Content(3000, '2');
  PackedFile("First.dat", Picture("ETCJmg/first.jmg", first));
  PackedFile("Second.dat", Picture("ETCJmg/second.jmg", second));
  http_.RespondWithStatus("/vud/1.0/ResourcesPacked/ETCJmg/first.jmg.lz4", 500);
  ASSERT_TRUE(RunPictures(false, {"First.dat"}));
  ASSERT_EQ(RM::state(), EState::LoadDataError);

  // Clearing the state does not clear the failure: the second batch reports LoadDataError again
  // without requesting its picture. The reset is what proves that the error was set anew.
  RM::set_state(EState::Normal);
  ASSERT_TRUE(RunPictures(false, {"Second.dat"}));
  EXPECT_EQ(RM::state(), EState::LoadDataError);
  EXPECT_EQ(RequestsOf("ETCJmg/second.jmg.lz4"), 0);
  EXPECT_FALSE(fs::exists(data_ / "ETCJmg/second.jmg"));
}

// Data files are fetched one at a time in list order, each sent as soon as
// the one before it has ended: many files take a few frames, not one each.
TEST_F(PackUpdateTest, DataFilesFollowEachOtherOneAtATimeWithoutAFrameEach) {
  std::string list;
  for (int i = 0; i < 40; ++i) {
    // Sizes run from 100 to 139 bytes, so each file has its own MD5 and the last one can be
    // rebuilt as Content(139, 'a').
    std::string name = "Data/t" + std::to_string(i) + ".bytes", content = Content(100 + i, 'a');
    PackedFile(name, content);
    list += name + "|" + Md5Of(content) + "|" + std::to_string(content.size()) + "\n";
  }
  PackedFile("Data.dat", list);
  int firstFrame = engine::Time::frameCount();
  ASSERT_TRUE(RunData(false, {"Data.dat"}));
  EXPECT_EQ(RM::dataPackedCount, 40);
  EXPECT_EQ(LocalText("Data/t39.bytes"), Content(139, 'a'));
  EXPECT_EQ(http_.maxConcurrentRequests(), 1);
  std::vector<std::string> order;
  // The list itself is requested too, so only paths of the data files are kept before the order is
  // checked.
  for (const auto& path : http_.RequestedPaths())
    if (path.find("/Data/t") != std::string::npos) order.push_back(path);
  ASSERT_EQ(order.size(), 40u);
  EXPECT_EQ(order.front(), "/vud/1.0/ResourcesPacked/Data/t0.bytes");
  EXPECT_EQ(order.back(), "/vud/1.0/ResourcesPacked/Data/t39.bytes");
  // One frame per file would take at least 40.
  EXPECT_LT(engine::Time::frameCount() - firstFrame, 40);
}

// Pictures: several are decompressed and recorded in one frame while the
// budget lasts, still fetched strictly one at a time.
TEST_F(PackUpdateTest, SeveralPicturesAreInstalledInOneFrame) {
  std::string list;
  // The seed cycles through seven letters, so some pictures share content but none share a path.
  // Picture 29 gets 'a' + 1, since 29 % 7 is 1.
  for (int i = 0; i < 30; ++i) list += Picture("ETCJmg/p" + std::to_string(i) + ".jmg", Content(2000, 'a' + i % 7)) + "\n";
  PackedFile("Pictures.dat", list);
  int firstFrame = engine::Time::frameCount();
  ASSERT_TRUE(RunPictures(false, {"Pictures.dat"}));
  EXPECT_EQ(RM::state(), EState::Normal);
  EXPECT_EQ(LocalText("ETCJmg/p29.jmg"), Content(2000, 'a' + 29 % 7));
  EXPECT_EQ(http_.maxConcurrentRequests(), 1);
  // Fewer frames than the 30 pictures means that at least one frame installed more than one.
  EXPECT_LT(engine::Time::frameCount() - firstFrame, 30);
}

}  // namespace
