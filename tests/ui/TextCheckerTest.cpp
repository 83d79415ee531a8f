/*
 * Checks the text length rule and the input rules built on it, from C++ and from Lua. Length
 * counts a character up to U+00FF as one and a character beyond it as two. Check applies the
 * length limits and the pattern, and the tables below give cases that fail on one or the other.
 * The last tests cover a pattern that does not compile and the way scripts see the class.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "lua/LuaTestHost.h"
#include "support/TestSupport.h"
#include "ui/TextChecker.h"

namespace {

using qz::TextChecker;

struct LengthCase {
  const char* name;
  const char* text;
  int length;
};

class TextLengthTest : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TextLengthTest, CharactersBeyondLatin1CountTwice) {
  EXPECT_EQ(TextChecker::GetLength(GetParam().text), GetParam().length);
}

// "abc你好" gives 3 + 2 x 2 = 7. The Latin-1 case ends with U+00FF, the last character that counts
// once. An emoji is one code point and counts two, although it takes four bytes. The byte FF is
// not valid UTF-8 and is read as U+FFFD, which lies beyond Latin-1, so "a\xFF" gives 1 + 2 = 3.
INSTANTIATE_TEST_SUITE_P(Texts, TextLengthTest,
                         ::testing::Values(LengthCase{"AsciiAndChinese", "abc你好", 7}, LengthCase{"Empty", "", 0},
                                           LengthCase{"Latin1", "é\xC3\xBF", 2}, LengthCase{"Euro", "€", 2},
                                           LengthCase{"Emoji", "\xF0\x9F\x98\x80", 2},
                                           LengthCase{"BadByteIsAReplacement", "a\xFF", 3}),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

struct CheckCase {
  const char* name;
  const char* input;
  const char* pattern;
  // A maxLength of 0 means no upper limit, and a minLength of 0 lets empty input through to the
  // pattern.
  int minLength, maxLength;
  bool passes;
};

class TextCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(TextCheckTest, LengthsFirstThenThePattern) {
  const CheckCase& c = GetParam();
  EXPECT_EQ(TextChecker::Check(c.input, c.pattern, c.minLength, c.maxLength), c.passes);
}

// "abcd1234" has length 8, so it passes 6 to 12 and fails 6 to 7. "你好" counts 4: it meets a
// minimum of 4 and breaks a maximum of 3. Empty input passes Digits and Emails unless a minimum is
// set, so a required field needs a minLength. Chinese is satisfied by one matching character
// anywhere, while rules such as Digits and Name reject a text for a single wrong character. The
// mail cases refuse a last part of one letter or of six.
INSTANTIATE_TEST_SUITE_P(
    Rules, TextCheckTest,
    ::testing::Values(
        CheckCase{"AccountInRange", "abcd1234", TextChecker::Account, 6, 12, true},
        CheckCase{"AccountTooLong", "abcd1234", TextChecker::Account, 6, 7, false},
        CheckCase{"AccountTooShort", "abc12", TextChecker::Account, 6, 12, false},
        CheckCase{"AccountAtSign", "ab@cd", TextChecker::Account, 0, 0, true},
        CheckCase{"AccountSpace", "ab cd", TextChecker::Account, 0, 0, false},
        CheckCase{"DigitsEmpty", "", TextChecker::Digits, 0, 0, true},
        CheckCase{"DigitsEmptyWithMinimum", "", TextChecker::Digits, 1, 0, false},
        CheckCase{"Digits", "0123", TextChecker::Digits, 0, 0, true},
        CheckCase{"DigitsWithLetter", "12a", TextChecker::Digits, 0, 0, false},
        CheckCase{"AlphaNumeric", "abc123", TextChecker::AlphaNumeric, 0, 0, true},
        CheckCase{"AlphaNumericUnderscore", "abc_1", TextChecker::AlphaNumeric, 0, 0, false},
        CheckCase{"Alphabetic", "abcXYZ", TextChecker::Alphabetic, 0, 0, true},
        CheckCase{"AlphabeticDigit", "ab1", TextChecker::Alphabetic, 0, 0, false},
        CheckCase{"Email", "a.b_c@mail.example.com", TextChecker::Emails, 0, 0, true},
        CheckCase{"EmailNoDomain", "a@b", TextChecker::Emails, 0, 0, false},
        CheckCase{"EmailShortTld", "a@b.c", TextChecker::Emails, 0, 0, false},
        CheckCase{"EmailLongTld", "a@b.museum", TextChecker::Emails, 0, 0, false},
        CheckCase{"EmailEmpty", "", TextChecker::Emails, 0, 0, true},
        CheckCase{"IPAddress", "192.168.0.255", TextChecker::IPAddress, 0, 0, true},
        CheckCase{"IPAddressOctetTooBig", "256.1.1.1", TextChecker::IPAddress, 0, 0, false},
        CheckCase{"IPAddressThreeParts", "1.2.3", TextChecker::IPAddress, 0, 0, false},
        CheckCase{"ChineseSomewhere", "abc中d", TextChecker::Chinese, 0, 0, true},
        CheckCase{"ChineseNone", "abc", TextChecker::Chinese, 0, 0, false},
        CheckCase{"FullWidthLetter", "ａ", TextChecker::FullWidth, 0, 0, true},
        CheckCase{"FullWidthLatin1", "é", TextChecker::FullWidth, 0, 0, false},
        CheckCase{"Password", "pass_123", TextChecker::Passwords, 0, 0, true},
        CheckCase{"PasswordSpace", "pass word", TextChecker::Passwords, 0, 0, false},
        CheckCase{"PasswordChineseLetters", "密碼1", TextChecker::Passwords, 0, 0, true},
        CheckCase{"Name", "張三_a1", TextChecker::Name, 0, 0, true},
        CheckCase{"NamePunctuation", "張三!", TextChecker::Name, 0, 0, false},
        CheckCase{"NameHangul", "가", TextChecker::Name, 0, 0, false},
        CheckCase{"ChineseCountsTwiceForTheMinimum", "你好", TextChecker::Name, 4, 0, true},
        CheckCase{"ChineseCountsTwiceForTheMaximum", "你好", TextChecker::Name, 0, 3, false}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(TextCheckerTest, ABrokenPatternIsAnErrorNamingIt) {
  // The unclosed bracket cannot be compiled. C++ callers get an exception, and a script gets a Lua
  // error whose message must contain the pattern, so that its writer can find it.
  EXPECT_THROW(TextChecker::Check("a", "([a", 0, 0), std::invalid_argument);
  luatest::LuaTestHost host;
  std::string error = host.ErrorOf("TextChecker.Check('a', '([a', 0, 0)");
  EXPECT_NE(error.find("([a"), std::string::npos) << error;
}

TEST(TextCheckerTest, ScriptsUseTheRulesAndTheirPatterns) {
  luatest::LuaTestHost host;
  EXPECT_EQ(host.Eval("return TextChecker.Account"), "^[a-zA-Z0-9@]*$");
  // A script may also create a TextChecker object; the check is still called on the class itself.
  EXPECT_EQ(host.Eval("local c = TextChecker() return tostring(TextChecker.Check('abcd1234', TextChecker.Account, 6, 12))"),
            "true");
  EXPECT_EQ(host.Eval("return TextChecker.GetLength('abc你好')"), "7");
  // The patterns are read-only for scripts: an assignment must raise an error, so one script
  // cannot change a rule for the others.
  EXPECT_NE(host.ErrorOf("TextChecker.Account = 'x'"), "");
}

}  // namespace
