/*
 * Checks the MD5 helpers against known digests, for text in memory and for a file's contents.
 */
#include "ui/ExtensionUtil.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using qz::ExtensionUtil;

TEST(ExtensionUtil, Md5IsThirtyTwoUpperCaseDigitsWithLeadingZeros) {
  EXPECT_EQ(ExtensionUtil::MD5("abc"), "900150983CD24FB0D6963F7D28E17F72");
  // D4 1D 8C D9 8F 00 B2 04 ...: the zero digits stay.
  EXPECT_EQ(ExtensionUtil::MD5(""), "D41D8CD98F00B204E9800998ECF8427E");
}

TEST(ExtensionUtil, FileFormMatchesTheBytesForm) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f", "abc");
  EXPECT_EQ(ExtensionUtil::MD5File(dir / "f"), "900150983CD24FB0D6963F7D28E17F72");
  // A missing file must throw, not yield the digest of empty input, which would look like a valid
  // result.
  EXPECT_THROW(ExtensionUtil::MD5File(dir / "missing"), std::runtime_error);
}

}  // namespace
