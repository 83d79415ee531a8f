/*
 * These tests pin how text is cut, trimmed and compared. Splitting drops nothing: n separators
 * give n + 1 pieces, empty ones included. Trimming and case folding act on ASCII characters alone,
 * so the bytes of multi-byte UTF-8 characters come through unchanged.
 */
#include "engine/TextTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace {

using engine::TextTools;
using Pieces = std::vector<std::string_view>;

struct LinesCase {
  std::string label;
  std::string text;
  // The expected pieces are views of string literals, which live for the whole run, so they stay
  // valid however often the case is copied.
  Pieces lines;
};

class SplitLinesTest : public ::testing::TestWithParam<LinesCase> {};

TEST_P(SplitLinesTest, SplitsAtEveryLineFeed) { EXPECT_EQ(TextTools::SplitLines(GetParam().text), GetParam().lines); }

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitLinesTest,
    ::testing::Values(LinesCase{"empty text", "", {""}},
                      LinesCase{"one line", "a", {"a"}},
                      LinesCase{"trailing line feed", "a\nb\n", {"a", "b", ""}},
                      LinesCase{"blank lines kept", "\n\n", {"", "", ""}},
                      LinesCase{"CRLF keeps the carriage return", "a\r\nb\r\n", {"a\r", "b\r", ""}},
                      LinesCase{"lone carriage return is no line end", "a\rb", {"a\rb"}}),
    [](const auto& info) { return testsupport::CaseName(info.param.label); });

TEST(TextToolsTest, SplitKeepsEmptyPieces) {
  EXPECT_EQ(TextTools::Split("a|b|", '|'), (Pieces{"a", "b", ""}));
  EXPECT_EQ(TextTools::Split("|", '|'), (Pieces{"", ""}));
  EXPECT_EQ(TextTools::Split("abc", '|'), (Pieces{"abc"}));
}

struct TrimCase {
  std::string label;
  std::string text;
  std::string trimmed;
};

class TrimTest : public ::testing::TestWithParam<TrimCase> {};

TEST_P(TrimTest, RemovesBlanksAtBothEnds) {
  EXPECT_EQ(TextTools::Trim(GetParam().text), GetParam().trimmed);
  // IsBlank must agree with Trim: text is blank exactly when trimming leaves nothing, and empty
  // text counts as blank.
  EXPECT_EQ(TextTools::IsBlank(GetParam().text), GetParam().trimmed.empty());
}

// The NUL case gives its length, as the literal would otherwise end at once. The bytes C2 A0 are a
// no-break space in UTF-8, which is not trimmed.
INSTANTIATE_TEST_SUITE_P(
    Cases, TrimTest,
    ::testing::Values(TrimCase{"empty", "", ""},
                      TrimCase{"only blanks", " \t\r\n\v\f", ""},
                      TrimCase{"CRLF line", "name|md5\r\n", "name|md5"},
                      TrimCase{"inner blanks stay", "  a b\tc  ", "a b\tc"},
                      TrimCase{"NUL is no blank", std::string("\0a", 2), std::string("\0a", 2)},
                      TrimCase{"UTF-8 untouched", "\xc2\xa0x\xc2\xa0", "\xc2\xa0x\xc2\xa0"}),
    [](const auto& info) { return testsupport::CaseName(info.param.label); });

TEST(TextToolsTest, LowerChangesAsciiLettersOnly) {
  EXPECT_EQ(TextTools::LowerAscii("HTTPS://Host.EXAMPLE:80/Ab"), "https://host.example:80/ab");
  EXPECT_EQ(TextTools::LowerAscii("\xC3\x89t\xC3\xa9"), "\xC3\x89t\xC3\xa9");  // "Été": bytes beyond ASCII stay
  EXPECT_EQ(TextTools::LowerAscii(""), "");
  EXPECT_TRUE(TextTools::EqualsIgnoringAsciiCase("Content-Length", "content-LENGTH"));
  EXPECT_FALSE(TextTools::EqualsIgnoringAsciiCase("Location", "Locations"));
  // The second bytes, 89 and A9, differ only by 0x20, just as ASCII letter cases do, so folding
  // that bit without checking for a letter would match them.
  EXPECT_FALSE(TextTools::EqualsIgnoringAsciiCase("\xC3\x89", "\xC3\xa9"));
}

}  // namespace
