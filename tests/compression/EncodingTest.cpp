#include "compression/Encoding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using qz::Encoding;

std::vector<std::uint8_t> Bytes(std::string_view text) { return std::vector<std::uint8_t>(text.begin(), text.end()); }

struct UnicodeCase {
  std::string label;
  const Encoding& (*encoding)();
  std::string encoded;  // "A劇😀" in the encoding
  std::string badTail;  // bytes that do not decode, appended after it
};

class UnicodeEncodingTest : public ::testing::TestWithParam<UnicodeCase> {};

TEST_P(UnicodeEncodingTest, EncodesDecodesAndReplacesWhatDoesNotDecode) {
  const UnicodeCase& c = GetParam();
  const Encoding& encoding = c.encoding();
  EXPECT_EQ(encoding.GetBytes("A劇😀"), Bytes(c.encoded));
  EXPECT_EQ(encoding.GetString(Bytes(c.encoded)), "A劇😀");
  EXPECT_EQ(encoding.GetString(Bytes(c.encoded + c.badTail)), "A劇😀\xEF\xBF\xBD");
  // A byte that is not UTF-8 encodes as U+FFFD.
  EXPECT_EQ(encoding.GetString(encoding.GetBytes("\xFF")), "\xEF\xBF\xBD");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnicodeEncodingTest,
    ::testing::Values(
        UnicodeCase{"UTF-16 LE", &Encoding::Unicode, std::string("A\0\x87\x52\x3D\xD8\x00\xDE", 8), "\x41"},
        UnicodeCase{"UTF-16 BE", &Encoding::BigEndianUnicode, std::string("\0A\x52\x87\xD8\x3D\xDE\x00", 8),
                    std::string("\xDC\x00", 2)},
        UnicodeCase{"UTF-32 LE", &Encoding::UTF32, std::string("A\0\0\0\x87\x52\0\0\x00\xF6\x01\0", 12),
                    std::string("\0\0\x11\0", 4)},
        UnicodeCase{"UTF-32 BE", &Encoding::BigEndianUTF32, std::string("\0\0\0A\0\0\x52\x87\0\x01\xF6\x00", 12),
                    std::string("\0\0", 2)}),
    [](const auto& info) { return testsupport::CaseName(info.param.label); });

// Scripts find encodings by code page; the byte orders added for marked
// texts are not among them.
TEST(EncodingTest, CodePagesFindOnlyTheScriptsEncodings) {
  EXPECT_EQ(Encoding::FromCodePage(1200), &Encoding::Unicode());
  EXPECT_EQ(Encoding::FromCodePage(65001), &Encoding::UTF8());
  for (int codePage : {1201, 12000, 12001}) EXPECT_EQ(Encoding::FromCodePage(codePage), nullptr) << codePage;
}

}  // namespace
