/*
 * Pins down the two text formats of the packed downloads: list lines, which describe a file to
 * fetch, and the record, which notes each path with its digest. List lines are parsed strictly,
 * and a bad one raises PackedListError with the reason in its text. The record is read leniently,
 * because it grows by appending: unusable lines are dropped and repeated paths are merged when it
 * is parsed, then written back in one line each.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "download/RMSPackedLoadList.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/TextTools.h"
#include "support/TestSupport.h"

namespace {

using qz::EPackedListKind;
using qz::PackedListError;
using qz::RMSPackedLoadList;
using qz::RMSPackedLoadRecord;

// The empty piece after a final line feed is kept, so code that walks the pieces has to cope with
// an empty last line, and with one empty piece for an empty text.
TEST(RMSPackedLoadListTest, SplitLinesKeepsEveryPieceSoATrailingLineFeedCountsOnce) {
  EXPECT_EQ(engine::TextTools::SplitLines("a\nb\n").size(), 3u);
  EXPECT_EQ(engine::TextTools::SplitLines("a\nb").size(), 2u);
  ASSERT_EQ(engine::TextTools::SplitLines("").size(), 1u);
  EXPECT_EQ(engine::TextTools::SplitLines("")[0], "");
}

// The spaces around the path survive in path but not in localName, so the two must not be swapped.
// Trimming also covers a carriage return before a bar or at the line's end.
TEST(RMSPackedLoadListTest, DataLineKeepsThePathAsWrittenAndTrimsTheOtherFields) {
  qz::PackedListLine line = RMSPackedLoadList::ParseLine(" Data/item.dat |  0123456789ABCDEF0123456789ABCDEF \r| 42\r",
                                                         EPackedListKind::Data);
  EXPECT_EQ(line.path, " Data/item.dat ");
  EXPECT_EQ(line.localName, "Data/item.dat");
  EXPECT_EQ(line.md5, "0123456789ABCDEF0123456789ABCDEF");
  EXPECT_EQ(line.size, 42);
}

TEST(RMSPackedLoadListTest, PictureLineReadsBothSizesAndIgnoresExtraFields) {
  qz::PackedListLine line =
      RMSPackedLoadList::ParseLine("ETCJmg/p.jmg|AB|65536| 1200\r|extra", EPackedListKind::Image);
  EXPECT_EQ(line.localName, "ETCJmg/p.jmg");
  EXPECT_EQ(line.size, 65536);
  EXPECT_EQ(line.packedSize, 1200);
}

struct BadLine {
  const char* line;
  EPackedListKind kind;
  const char* wordsOfTheError;
};

class RMSPackedLoadListBadLineTest : public testing::TestWithParam<BadLine> {};

// FAIL records the failure and returns, so it does not land in the catch block. An exception of
// another type is not caught here and fails the test as well.
TEST_P(RMSPackedLoadListBadLineTest, IsRefusedWithAnErrorThatSaysWhy) {
  const BadLine& bad = GetParam();
  try {
    RMSPackedLoadList::ParseLine(bad.line, bad.kind);
    FAIL() << "accepted \"" << bad.line << "\"";
  } catch (const PackedListError& error) {
    EXPECT_NE(std::string(error.what()).find(bad.wordsOfTheError), std::string::npos) << error.what();
  }
}

// Sizes must be numeric to the last character, so "12a" fails, and 99999999999 is beyond the
// 32-bit limit of 2147483647. "Jma/../../outside.jmxa" goes down one folder and up two, ending
// outside the root. The leading space in " /etc/passwd" shows that the path check looks at the
// trimmed name.
INSTANTIATE_TEST_SUITE_P(
    Lines, RMSPackedLoadListBadLineTest,
    testing::Values(BadLine{"a.dat|MD5", EPackedListKind::Data, "2 fields, 3 are needed"},
                    BadLine{"a.jmg|MD5|10", EPackedListKind::Image, "3 fields, 4 are needed"},
                    BadLine{"a.dat|MD5|ten", EPackedListKind::Data, "size (field 3)"},
                    BadLine{"a.dat|MD5|12a", EPackedListKind::Data, "size (field 3)"},
                    BadLine{"a.dat|MD5|", EPackedListKind::Data, "size (field 3)"},
                    BadLine{"a.dat|MD5|99999999999", EPackedListKind::Data, "size (field 3)"},
                    BadLine{"a.jmg|MD5|10|x", EPackedListKind::Image, "packed size (field 4)"},
                    BadLine{"../outside.dat|MD5|1", EPackedListKind::Data, "refused path"},
                    BadLine{"Jma/../../outside.jmxa|MD5|1|1", EPackedListKind::Image, "refused path"},
                    BadLine{"/etc/passwd|MD5|1", EPackedListKind::Data, "absolute path"},
                    BadLine{" /etc/passwd|MD5|1", EPackedListKind::Data, "absolute path"},
                    BadLine{"a\\..\\b|MD5|1", EPackedListKind::Data, "backslash"},
                    BadLine{"   |MD5|1", EPackedListKind::Data, "empty name"}),
    [](const testing::TestParamInfo<BadLine>& info) { return testsupport::CaseName(std::to_string(info.index) + " " + info.param.line); });

// "a.jmg" takes the value NEW but stays ahead of "b.jmg", whose value loses its spaces and
// carriage return. The line without a path, the one without a bar and the blank ones are dropped,
// which leaves a size of 2.
TEST(RMSPackedLoadRecordTest, LaterLineWinsAndPathsKeepTheirFirstPlace) {
  RMSPackedLoadRecord record =
      RMSPackedLoadRecord::Parse("a.jmg|OLD\nb.jmg| B \r\n|NOPATH\nnobar\na.jmg|NEW\n\n");
  EXPECT_TRUE(record.hadDuplicates());
  EXPECT_EQ(record.size(), 2u);
  EXPECT_EQ(record.Find("a.jmg"), "NEW");
  EXPECT_EQ(record.Find("b.jmg"), "B");
  EXPECT_FALSE(record.Find("nobar").has_value());
  EXPECT_EQ(record.Text(), "a.jmg|NEW\nb.jmg|B\n");
}

TEST(RMSPackedLoadRecordTest, AppendCreatesTheFileAndRewriteReplacesIt) {
  testsupport::TempDir dir;
  std::filesystem::path recordPath = dir / "Jma.dat";
  EXPECT_EQ(RMSPackedLoadRecord::Read(recordPath).size(), 0u);

  // Append does not look for an earlier line with the same path, so the file holds both until it
  // is rewritten.
  RMSPackedLoadRecord::Append(recordPath, "Jma/JMA_00001.jmxa", "AAAA");
  RMSPackedLoadRecord::Append(recordPath, "Jma/JMA_00001.jmxa", "BBBB");
  EXPECT_EQ(testsupport::ReadFile(recordPath), "Jma/JMA_00001.jmxa|AAAA\nJma/JMA_00001.jmxa|BBBB\n");

  RMSPackedLoadRecord record = RMSPackedLoadRecord::Read(recordPath);
  ASSERT_TRUE(record.hadDuplicates());
  record.Rewrite(recordPath);
  EXPECT_EQ(testsupport::ReadFile(recordPath), "Jma/JMA_00001.jmxa|BBBB\n");
  EXPECT_FALSE(std::filesystem::exists(dir / "Jma.dat.tmp"));
}

// Append creates the file but not its folder, and the message must carry the path so that the
// failure can be traced.
TEST(RMSPackedLoadRecordTest, AppendIntoAMissingFolderNamesTheFile) {
  testsupport::TempDir dir;
  try {
    RMSPackedLoadRecord::Append(dir / "missing" / "Jma.dat", "x", "y");
    FAIL() << "wrote into a missing folder";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("missing/Jma.dat"), std::string::npos) << error.what();
  }
}

}  // namespace
