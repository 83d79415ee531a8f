/*
 * Checks reading and writing of whole files in temporary folders: size limits, error codes, links
 * and replacement. A table drives the plain reads through both forms, the one that returns an
 * error code and the one that throws. The calls that take a base folder and a relative name are
 * tested against links and against names that lead out of it. Limit errors arrive as
 * WholeFileError, refused paths as SafeFileError.
 */
#include "engine/WholeFile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/SafeFile.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::WholeFile;

// Built from the byte range and not from a C string, so zero bytes inside the content survive the
// comparison.
std::string Text(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::vector<std::uint8_t> Bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

// A row of the read table. The limit is the largest size that may still be read, so a file of
// exactly that size succeeds.
struct ReadCase {
  std::string label;
  std::string content;  // written to the file unless missing
  bool missing;
  std::uint64_t limit;
  std::errc expected;  // std::errc() for a read that succeeds
};

class WholeFileReadTest : public ::testing::TestWithParam<ReadCase> {
 protected:
  testsupport::TempDir dir_;
};

TEST_P(WholeFileReadTest, ReadsWithinTheLimitAndSaysWhyNot) {
  const ReadCase& c = GetParam();
  const fs::path file = dir_ / "file.bin";
  if (!c.missing) testsupport::WriteFile(file, c.content);
  std::error_code error;
  auto bytes = WholeFile::TryRead(file, c.limit, error);
  // A default std::errc has the value 0, which stands for no error, so the rows that succeed leave
  // the field as {}.
  if (c.expected == std::errc()) {
    ASSERT_TRUE(bytes) << error.message();
    EXPECT_EQ(Text(*bytes), c.content);
    EXPECT_FALSE(error);
  } else {
    EXPECT_FALSE(bytes);
    EXPECT_EQ(error, std::make_error_code(c.expected));
    // The throwing form must agree with TryRead on the code, and its message must also name the
    // file.
    try {
      WholeFile::Read(file, c.limit);
      ADD_FAILURE() << "Read did not throw";
    } catch (const engine::WholeFileError& failure) {
      EXPECT_EQ(failure.code(), std::make_error_code(c.expected));
      EXPECT_NE(std::string(failure.what()).find(file.string()), std::string::npos) << failure.what();
    }
  }
}

const std::string kLarge(200000, 'x');  // more than one read's buffer

// A limit of 0 accepts an empty file, so 0 does not mean unlimited; kNoLimit does. The binary row
// passes its length of 5, because a string made from the bare literal would stop at the zero byte
// after "a".
INSTANTIATE_TEST_SUITE_P(
    Cases, WholeFileReadTest,
    ::testing::Values(ReadCase{"empty file", "", false, 0, {}},
                      ReadCase{"exactly the limit", "abcd", false, 4, {}},
                      ReadCase{"one byte over the limit", "abcde", false, 4, std::errc::file_too_large},
                      ReadCase{"no limit", kLarge, false, WholeFile::kNoLimit, {}},
                      ReadCase{"large file over the limit", kLarge, false, 100000, std::errc::file_too_large},
                      ReadCase{"binary bytes", std::string("a\0b\r\n", 5), false, 5, {}},
                      ReadCase{"missing file", "", true, 100, std::errc::no_such_file_or_directory}),
    [](const auto& info) { return testsupport::CaseName(info.param.label); });

TEST(WholeFileTest, AFolderIsNotAFile) {
  testsupport::TempDir dir;
  std::error_code error;
  EXPECT_FALSE(WholeFile::TryRead(dir.path(), 100, error));
  EXPECT_EQ(error, std::errc::is_a_directory);
}

// Files whose size says 0 still give their bytes, and count against the limit.
TEST(WholeFileTest, ReadsFilesThatClaimNoSize) {
  const std::string status = WholeFile::ReadText("/proc/self/status");
  EXPECT_NE(status.find("Name:"), std::string::npos);
  std::error_code error;
  // The file reports size 0, which is under 10, so a check of the reported size would let it
  // through. The bytes actually read have to be counted.
  EXPECT_FALSE(WholeFile::TryReadText("/proc/self/status", 10, error));
  EXPECT_EQ(error, std::errc::file_too_large);
}

TEST(WholeFileTest, ReadHeadGivesAtMostTheFirstBytes) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", "abcdef");
  // A longer file is cut to the first 4 bytes and is no error, unlike a read with a limit. A
  // shorter one comes back whole.
  EXPECT_EQ(Text(WholeFile::ReadHead(dir / "f", 4)), "abcd");
  EXPECT_EQ(Text(WholeFile::ReadHead(dir / "f", 10)), "abcdef");
  EXPECT_THROW(WholeFile::ReadHead(dir / "missing", 4), engine::WholeFileError);
}

TEST(WholeFileTest, ReadBelowRefusesLinksAndUnsafeNames) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  // The link targets really exist, so the refusals below come from the links and not from a
  // missing file.
  testsupport::WriteFile(outside / "secret", "secret");
  fs::create_directories(dir / "sub");
  testsupport::WriteFile(dir / "sub/plain", "plain");
  fs::create_symlink(outside / "secret", dir / "link");
  fs::create_directory_symlink(outside.path(), dir / "linked");

  EXPECT_EQ(Text(WholeFile::ReadBelow(dir.path(), "sub/plain", 100)), "plain");
  // "plain" has five bytes, so the path is accepted and the limit of 4 fails the read, which gives
  // the other error type.
  EXPECT_THROW(WholeFile::ReadBelow(dir.path(), "sub/plain", 4), engine::WholeFileError);
  EXPECT_THROW(WholeFile::ReadBelow(dir.path(), "link", 100), engine::SafeFileError);
  // Here the link is a folder in the middle of the path and not the last name, so each part has to
  // be checked.
  EXPECT_THROW(WholeFile::ReadBelow(dir.path(), "linked/secret", 100), engine::SafeFileError);
  EXPECT_THROW(WholeFile::ReadBelow(dir.path(), "../secret", 100), std::runtime_error);
  EXPECT_THROW(WholeFile::ReadBelow(dir.path(), "missing", 100), engine::SafeFileError);
}

TEST(WholeFileTest, WriteReplacesTheFileWholeAndLeavesNothingElse) {
  testsupport::TempDir dir;
  // The old text is longer than the new, so writing over it without cutting the file would leave
  // the old tail behind.
  testsupport::WriteFile(dir / "out.txt", "old content that is longer");
  WholeFile::Write(dir / "out.txt", Bytes("new"));
  EXPECT_EQ(testsupport::ReadFile(dir / "out.txt"), "new");
  WholeFile::Write(dir / "empty", {});
  EXPECT_EQ(testsupport::ReadFile(dir / "empty"), "");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir.path())) ++entries;
  // Just out.txt and empty may remain. A third entry would be a leftover from writing.
  EXPECT_EQ(entries, 2u);
  // Write expects its folder to exist, whereas WriteBelow creates the missing ones.
  EXPECT_THROW(WholeFile::Write(dir / "no-such-folder/out.txt", Bytes("x")), engine::SafeFileError);
}

// A link planted under the final name is replaced, never written through.
TEST(WholeFileTest, WriteNeverFollowsALinkAtTheDestination) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  testsupport::WriteFile(outside / "victim", "untouched");
  fs::create_symlink(outside / "victim", dir / "out");
  WholeFile::Write(dir / "out", Bytes("written"));
  EXPECT_EQ(testsupport::ReadFile(outside / "victim"), "untouched");
  // Reading through the name gives "written" for a replaced link and for a followed one alike, so
  // the kind of the entry is checked too.
  EXPECT_FALSE(fs::is_symlink(dir / "out"));
  EXPECT_EQ(testsupport::ReadFile(dir / "out"), "written");
}

TEST(WholeFileTest, WriteBelowMakesTheFolderAndRefusesLinkedFolders) {
  testsupport::TempDir dir;
  testsupport::TempDir outside;
  WholeFile::WriteBelow(dir.path(), "a/b/c.txt", Bytes("abc"));
  EXPECT_EQ(testsupport::ReadFile(dir / "a/b/c.txt"), "abc");
  fs::create_directory_symlink(outside.path(), dir / "linked");
  EXPECT_THROW(WholeFile::WriteBelow(dir.path(), "linked/c.txt", Bytes("abc")), engine::SafeFileError);
  // The refusal must come before anything is created, so the linked folder has to stay empty of
  // the new file.
  EXPECT_FALSE(fs::exists(outside / "c.txt"));
}

}  // namespace
