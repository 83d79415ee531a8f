/*
 * Checks how errno values turn into failure kinds and into the words other code searches for. One
 * table compares errno values with expected phrases, a second follows each errno through
 * classification, a thrown exception and the reason text, which must all agree on the kind. The
 * single tests cover exceptions without such an errno, permission errors, and a real failed write
 * to /dev/full.
 */
#include "engine/FileError.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace {

using engine::FileError;

struct ErrnoCase {
  int errorNumber;
  // The same errno can mean different things: EACCES while locking reads as a sharing violation,
  // but on a plain file as a denied permission.
  bool onLock;
  const char* expectedWords;
};

class FileErrorWords : public ::testing::TestWithParam<ErrnoCase> {};

TEST_P(FileErrorWords, ReasonCarriesTheWordsTheResourceManagerReads) {
  const auto& c = GetParam();
  std::string text = c.onLock ? FileError::DescribeLock(c.errorNumber, "/data/x.bin")
                              : FileError::Describe(c.errorNumber, "/data/x.bin");
  // The path must be in the text along with the reason, so that a log line tells which file
  // failed.
  EXPECT_NE(text.find("/data/x.bin"), std::string::npos) << text;
  EXPECT_NE(text.find(c.expectedWords), std::string::npos) << text;
}

// EACCES is listed twice, and googletest needs unique case names, so the name adds " on lock" for
// the lock variant.
INSTANTIATE_TEST_SUITE_P(
    Errnos, FileErrorWords,
    ::testing::Values(ErrnoCase{ENOSPC, false, "Disk full"}, ErrnoCase{EDQUOT, false, "Disk full"},
                      ErrnoCase{EBUSY, false, "Sharing violation"}, ErrnoCase{ETXTBSY, false, "Sharing violation"},
                      ErrnoCase{EWOULDBLOCK, true, "Sharing violation"}, ErrnoCase{EACCES, true, "Sharing violation"},
                      ErrnoCase{EACCES, false, "Permission denied"}, ErrnoCase{ENOENT, false, "No such file"}),
    [](const ::testing::TestParamInfo<ErrnoCase>& info) { return testsupport::CaseName("errno " + std::to_string(info.param.errorNumber) + (info.param.onLock ? " on lock" : "")); });

struct KindCase {
  int errorNumber;
  bool onLock;
  engine::EFileFailure kind;
};

class FileErrorKinds : public ::testing::TestWithParam<KindCase> {};

// The kind travels with the failure and is what the texts are made from.
TEST_P(FileErrorKinds, ExceptionsCarryTheKindOfTheirErrno) {
  const auto& c = GetParam();
  EXPECT_EQ(FileError::Classify(c.errorNumber, c.onLock), c.kind);
  const engine::FileFailureError thrown("cannot write /data/x", c.errorNumber, c.onLock);
  // The cast leaves only the base type visible, so the kind has to be found from the exception
  // object at run time.
  EXPECT_EQ(FileError::Classify(static_cast<const std::exception&>(thrown)), c.kind);
  std::string reason = FileError::Reason(c.errorNumber, c.onLock);
  // The way back: the text alone must lead to the same kind, and a reason without a known phrase
  // must give None.
  EXPECT_EQ(FileError::ClassifyText(reason), c.kind) << reason;
}

INSTANTIATE_TEST_SUITE_P(
    Errnos, FileErrorKinds,
    ::testing::Values(KindCase{ENOSPC, false, engine::EFileFailure::DiskFull},
                      KindCase{EDQUOT, false, engine::EFileFailure::DiskFull},
                      KindCase{EBUSY, false, engine::EFileFailure::SharingViolation},
                      KindCase{EAGAIN, true, engine::EFileFailure::SharingViolation},
                      KindCase{EAGAIN, false, engine::EFileFailure::None},
                      KindCase{EACCES, false, engine::EFileFailure::None},
                      KindCase{ENOENT, false, engine::EFileFailure::None}),
    [](const ::testing::TestParamInfo<KindCase>& info) {
      return testsupport::CaseName("errno " + std::to_string(info.param.errorNumber) +
                                   (info.param.onLock ? " on lock" : ""));
    });

TEST(FileError, FailuresWithoutAFileErrnoHaveNoKind) {
  // Words in an exception's message do not count: only an error code gives it a kind.
  EXPECT_EQ(FileError::Classify(std::runtime_error("Disk full")), engine::EFileFailure::None);
  // A standard library exception carries its code in a std::error_code, and that is enough for
  // DiskFull.
  const std::filesystem::filesystem_error systemFailure("copy", "/data/x",
                                                        std::make_error_code(std::errc::no_space_on_device));
  EXPECT_EQ(FileError::Classify(systemFailure), engine::EFileFailure::DiskFull);
}

TEST(FileError, PlainPermissionFailureIsNoSharingViolation) {
  EXPECT_EQ(FileError::Describe(EACCES, "a").find("Sharing violation"), std::string::npos);
  EXPECT_EQ(FileError::Describe(ENOENT, "a").find("Disk full"), std::string::npos);
}

TEST(FileError, WriteToDevFullIsReportedAsDiskFull) {
  std::FILE* file = std::fopen("/dev/full", "wb");
  if (!file) GTEST_SKIP() << "/dev/full is not available";
  // Without a buffer the byte goes to the device inside fwrite. With one, fwrite would report
  // success and the failure would show only at fclose.
  std::setvbuf(file, nullptr, _IONBF, 0);
  char byte = 'x';
  std::size_t written = std::fwrite(&byte, 1, 1, file);
  // Saved before fclose, which may change errno.
  int error = errno;
  std::fclose(file);
  ASSERT_EQ(written, 0u);
  EXPECT_NE(FileError::Describe(error, "/dev/full").find("Disk full"), std::string::npos);
}

}  // namespace
