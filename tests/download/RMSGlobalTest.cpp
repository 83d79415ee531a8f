/*
 * Checks the text, digest, zlib and renaming helpers behind the download code, using real files in
 * temporary folders. Two tables of values drive the string cuts and the digests; the other tests
 * are single cases. A recurring question is where a failure goes: a file that cannot be opened
 * throws to the caller, while a bad stream or a disk that fills during the work is logged. Some
 * helpers read static settings, so the tests that assign them restore or clear the value at the
 * end.
 */
#include "download/RMSGlobal.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

#include "download/ProjectSetting.h"
#include "download/RMSData.h"
#include "support/TestSupport.h"

namespace {

using qz::RMSData;
using qz::RMSGlobal;

// The rows fit reading kind as an offset from the last occurrence. In "a/b/c.txt" that slash is at
// 3, so kind 1 starts at 4 and gives "c.txt"; in "a/b" it is at 1, so kind 0 gives "/b" and kind 9
// would start at 10, past the end. The value -1 instead keeps what stands before the mark.
struct SubStringCase {
  std::string path, chkstr;
  int kind;
  std::string expected;
};

class GetSubStringCases : public ::testing::TestWithParam<SubStringCase> {};

TEST_P(GetSubStringCases, CutsAtTheLastOccurrence) {
  const auto& c = GetParam();
  EXPECT_EQ(RMSData::GetSubString(c.path, c.chkstr, c.kind), c.expected)
      << c.path << " / " << c.chkstr << " / " << c.kind;
}

// Two rows share the path "a/b" and the mark "/", so the index is what keeps their generated names
// distinct, as gtest requires.
INSTANTIATE_TEST_SUITE_P(
    Table, GetSubStringCases,
    ::testing::Values(SubStringCase{"a/b/c.txt", "/", 1, "c.txt"}, SubStringCase{"c.txt", ".", -1, "c"},
                      SubStringCase{"/x", "/", 1, "/x"},           // occurrence at 0 counts as none
                      SubStringCase{"abc", "/", 1, "abc"},         // no occurrence: unchanged
                      SubStringCase{"abc", ".", -1, ""},           // no occurrence: empty
                      SubStringCase{".hidden", ".", -1, ""},       // at 0: empty
                      SubStringCase{"a.b.c", ".", -1, "a.b"},      // the last one counts
                      SubStringCase{"a/b", "/", 0, "/b"},          // kind 0 keeps the mark
                      SubStringCase{"a/", "/", 1, ""},             // nothing after the mark
                      SubStringCase{"a/b", "/", 9, ""}),
    [](const ::testing::TestParamInfo<SubStringCase>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + info.param.path + " at " + info.param.chkstr); });          // past the end: empty, no throw

TEST(RMSData, TwoCutsGiveTheBareFileName) {
  EXPECT_EQ(RMSData::GetSubString(RMSData::GetSubString("Resources/UI/Icon.png", "/", 1), ".", -1), "Icon");
}

// The second argument is a minimum width: 7 gains two zeros at width 3, while 0 at width 0 still
// prints its digit.
TEST(RMSGlobal, PadLeftZeroPadsButNeverCuts) {
  EXPECT_EQ(RMSGlobal::PadLeftZero(7, 3), "007");
  EXPECT_EQ(RMSGlobal::PadLeftZero(12345, 3), "12345");
  EXPECT_EQ(RMSGlobal::PadLeftZero(0, 0), "0");
  EXPECT_EQ(RMSGlobal::PadLeftZero(42, 2), "42");
}

// Both names are built from RESOURCES_VERSION at the time of the call. The checks are EXPECT, not
// ASSERT, so a mismatch still reaches the line that restores the shared value.
TEST(RMSGlobal, BasePackageFoldersFollowTheResourceVersion) {
  auto saved = RMSGlobal::RESOURCES_VERSION;
  RMSGlobal::RESOURCES_VERSION = "12";
  EXPECT_EQ(RMSGlobal::BASEPACKAGE_PRODUCT_FOLDERNAME(), "Product_12");
  EXPECT_EQ(RMSGlobal::BASEPACKAGE_FTP_RES_LOCATION(), "Product_12/Android/Resources//");
  RMSGlobal::RESOURCES_VERSION = saved;
}

TEST(RMSGlobal, HttpPathIsASettingThatMustBeSet) {
  RMSGlobal::SetHttpPath("");
  EXPECT_THROW(RMSGlobal::HTTP_PATH(), std::runtime_error);
  RMSGlobal::SetHttpPath("https://updates.example/vud/");
  EXPECT_EQ(RMSGlobal::HTTP_PATH(), "https://updates.example/vud/");
  RMSGlobal::SetHttpPath("");
}

struct FileDigestCase {
  std::string content;
  std::string md5;  // per byte, no leading zero
  // 3421780262 is above the signed 32-bit limit of 2147483647 and would read as -873187034 there,
  // hence the 64-bit field.
  std::int64_t crc;
};

class FileDigests : public ::testing::TestWithParam<FileDigestCase> {};

TEST_P(FileDigests, Md5DropsLeadingZerosAndCrcIsNonNegative) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", GetParam().content);
  EXPECT_EQ(RMSGlobal::GetFileMD5(dir / "f"), GetParam().md5);
  EXPECT_EQ(RMSGlobal::GetFileCRC(dir / "f"), GetParam().crc);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FileDigests,
    ::testing::Values(
        // D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E: 00, 04 and 09 lose their zero.
        FileDigestCase{"", "D41D8CD98F0B24E980998ECF8427E", 0},
        FileDigestCase{"abc", "90150983CD24FB0D6963F7D28E17F72", 891568578},
        FileDigestCase{"123456789", "25F9E794323B453885F5181F1B624DB", 3421780262LL}),
    [](const ::testing::TestParamInfo<FileDigestCase>& info) { return testsupport::CaseName("content " + info.param.content); });

TEST(RMSGlobal, DigestsOfAMissingFileFailToTheCaller) {
  testsupport::TempDir dir;
  EXPECT_THROW(RMSGlobal::GetFileMD5(dir / "missing"), std::runtime_error);
  EXPECT_THROW(RMSGlobal::GetFileCRC(dir / "missing"), std::runtime_error);
}

TEST(RMSGlobal, CompressFileWritesALevelNineZlibStreamThatDecompresses) {
  testsupport::TempDir dir;
  std::string content;
  for (int i = 0; i < 100000; ++i) content += "line " + std::to_string(i % 97) + "\n";
  testsupport::WriteFile(dir / "plain.txt", content);
  RMSGlobal::CompressFile(dir / "plain.txt", dir / "packed.z");
  std::string packed = testsupport::ReadFile(dir / "packed.z");
  // ASSERT ends the test before a shorter result is indexed. The casts below matter because 0xDA
  // in a signed char is negative and would not compare equal.
  ASSERT_GE(packed.size(), 2u);
  EXPECT_EQ(static_cast<unsigned char>(packed[0]), 0x78);
  EXPECT_EQ(static_cast<unsigned char>(packed[1]), 0xDA);  // zlib header of level 9

  // The reference inflater reads it back.
  std::string inflated(content.size(), '\0');
  // uncompress takes the buffer's capacity in size and writes back the number of bytes produced,
  // so the comparison below notices a short result.
  uLongf size = inflated.size();
  ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &size,
                       reinterpret_cast<const Bytef*>(packed.data()), packed.size()),
            Z_OK);
  EXPECT_EQ(size, content.size());

  RMSGlobal::DecompressFile(dir / "packed.z", dir / "back.txt");
  EXPECT_EQ(testsupport::ReadFile(dir / "back.txt"), content);
}

TEST(RMSGlobal, EmptyFileRoundTrips) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "empty", "");
  RMSGlobal::CompressFile(dir / "empty", dir / "empty.z");
  RMSGlobal::DecompressFile(dir / "empty.z", dir / "empty.out");
  EXPECT_EQ(testsupport::ReadFile(dir / "empty.out"), "");
}

// The inputs fail at different points: the truncated one has a valid header and runs out of data
// halfway, while the garbage starts with 't' (0x74), whose low four bits are not the deflate
// method 8.
TEST(RMSGlobal, CorruptOrTruncatedStreamIsLoggedNotThrown) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "plain", std::string(50000, 'q'));
  RMSGlobal::CompressFile(dir / "plain", dir / "packed");
  std::string packed = testsupport::ReadFile(dir / "packed");
  testsupport::WriteFile(dir / "truncated", packed.substr(0, packed.size() / 2));
  testsupport::WriteFile(dir / "garbage", "this is not zlib data");
  for (const char* name : {"truncated", "garbage"}) {
    testsupport::LogCapture log;
    EXPECT_NO_THROW(RMSGlobal::DecompressFile(dir / name, dir / "out"));
    EXPECT_EQ(log.Count(engine::LogType::Exception), 1u) << name;
    EXPECT_TRUE(log.Contains("zlib")) << name;
  }
}

// On Linux /dev/full opens normally and refuses writes for lack of space. A megabyte of one letter
// packs so small that an output buffer may hold it until a flush or close, and the error must be
// noticed even there.
TEST(RMSGlobal, CompressToAFullDiskIsLogged) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "plain", std::string(1 << 20, 'z'));
  testsupport::LogCapture log;
  RMSGlobal::CompressFile(dir / "plain", "/dev/full");
  EXPECT_TRUE(log.Contains(engine::LogType::Exception, "Disk full"));
}

// The input "x" is no zlib stream either, but bad content would be logged; the exception shows
// that the output that cannot be opened decides the outcome.
TEST(RMSGlobal, OpeningFailuresGoToTheCaller) {
  testsupport::TempDir dir;
  EXPECT_THROW(RMSGlobal::CompressFile(dir / "missing", dir / "out"), std::runtime_error);
  testsupport::WriteFile(dir / "in", "x");
  EXPECT_THROW(RMSGlobal::DecompressFile(dir / "in", dir / "no/such/folder/out"), std::runtime_error);
}

TEST(RMSGlobal, FileExtensionReNameMovesOnlyMatchingFiles) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "a.txt", "A");
  testsupport::WriteFile(dir / "b.txt", "B");
  testsupport::WriteFile(dir / "c.dat", "C");
  testsupport::WriteFile(dir / "sub/d.txt", "D");
  RMSGlobal::FileExtensionReName(dir.path().string(), "*.txt", ".bytes");
  EXPECT_EQ(testsupport::ReadFile(dir / "a.bytes"), "A");
  EXPECT_EQ(testsupport::ReadFile(dir / "b.bytes"), "B");
  EXPECT_FALSE(std::filesystem::exists(dir / "a.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir / "c.dat"));
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/d.txt"));  // top folder only
}

// With the target name taken the call throws, whereas a plain POSIX rename would silently replace
// the older file.
TEST(RMSGlobal, FileExtensionReNameDoesNotOverwrite) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "a.txt", "new");
  testsupport::WriteFile(dir / "a.bytes", "old");
  EXPECT_THROW(RMSGlobal::FileExtensionReName(dir.path().string(), "*.txt", ".bytes"), std::runtime_error);
  EXPECT_EQ(testsupport::ReadFile(dir / "a.bytes"), "old");
}

// ResetSettings comes first because the settings are static and may have been changed before. Key
// and IV are held as bytes, so they become strings for the comparison.
TEST(ProjectSetting, CipherDefaultsAreTheKeyTexts) {
  qz::ProjectSetting::ResetSettings();
  const auto& key = qz::ProjectSetting::Project_EnCrypt_Key();
  EXPECT_EQ(std::string(key.begin(), key.end()), "9081726354637281");
  const auto& iv = qz::ProjectSetting::Project_EnCrypt_IV();
  EXPECT_EQ(std::string(iv.begin(), iv.end()), "3962815047392816");
  EXPECT_EQ(qz::ProjectSetting::Project_FTP_Account(), "FTPUser");
  EXPECT_THROW(qz::ProjectSetting::SetEnCryptKey("short"), std::invalid_argument);
}

}  // namespace
