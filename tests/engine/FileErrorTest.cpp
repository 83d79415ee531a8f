#include "engine/FileError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace {

using engine::FileError;

struct ErrnoCase {
  int errorNumber;
  bool onLock;
  const char* expectedWords;
};

class FileErrorWords : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FileErrorWords, ReasonCarriesTheWordsTheResourceManagerReads) {
  const auto& c = GetParam();
  std::string text = c.onLock ? FileError::DescribeLock(c.errorNumber, "/data/x.bin")
                              : FileError::Describe(c.errorNumber, "/data/x.bin");
  EXPECT_NE(text.find("/data/x.bin"), std::string::npos) << text;
  EXPECT_NE(text.find(c.expectedWords), std::string::npos) << text;
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, FileErrorWords,
    ::testing::Values(ErrnoCase{ENOSPC, false, "Disk full"}, ErrnoCase{EDQUOT, false, "Disk full"},
                      ErrnoCase{EBUSY, false, "Sharing violation"}, ErrnoCase{ETXTBSY, false, "Sharing violation"},
                      ErrnoCase{EWOULDBLOCK, true, "Sharing violation"}, ErrnoCase{EACCES, true, "Sharing violation"},
                      ErrnoCase{EACCES, false, "Permission denied"}, ErrnoCase{ENOENT, false, "No such file"}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) { return testsupport::CaseName("errno " + std::to_string(info.param.errorNumber) + (info.param.onLock ? " on lock" : "")); });

TEST(FileError, PlainPermissionFailureIsNoSharingViolation) {
  EXPECT_EQ(FileError::Describe(EACCES, "a").find("Sharing violation"), std::string::npos);
  EXPECT_EQ(FileError::Describe(ENOENT, "a").find("Disk full"), std::string::npos);
}

TEST(FileError, WriteToDevFullIsReportedAsDiskFull) {
  std::FILE* file = std::fopen("/dev/full", "wb");
  if (!file) GTEST_SKIP() << "/dev/full is not available";
  std::setvbuf(file, nullptr, _IONBF, 0);
  char byte = 'x';
  std::size_t written = std::fwrite(&byte, 1, 1, file);
  int error = errno;
  std::fclose(file);
  ASSERT_EQ(written, 0u);
  EXPECT_NE(FileError::Describe(error, "/dev/full").find("Disk full"), std::string::npos);
}

}  // namespace
