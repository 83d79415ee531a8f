/*
 * Validates form input by display length first and pattern second, both on decoded characters
 * rather than UTF-8 bytes.
 */
#include "ui/TextChecker.h"

#include <locale>
#include <regex>
#include <stdexcept>

#include "engine/ui/TextMarkup.h"

namespace qz {
namespace {

std::wstring Wide(std::string_view utf8) {
  std::u32string characters = engine::ui::TextMarkup::DecodeUtf8(utf8);
  return std::wstring(characters.begin(), characters.end());
}

// \w and \d follow Unicode (as the scripts' patterns expect) in a UTF-8 locale.
std::locale UnicodeLocale() {
  try {
    return std::locale("C.UTF-8");
  } catch (const std::runtime_error&) {
    // Without that locale, matching goes on with the classic one instead of failing.
    return std::locale::classic();
  }
}

std::wregex Compile(const std::string& pattern) {
  static_assert(sizeof(wchar_t) == 4, "patterns are matched on UTF-32 text");
  std::wregex expression;
  // The locale has to be set before assign, since imbue discards an expression already compiled.
  expression.imbue(UnicodeLocale());
  try {
    expression.assign(Wide(pattern), std::regex::ECMAScript);
  } catch (const std::regex_error& failure) {
    throw std::invalid_argument("TextChecker: '" + pattern + "' is no valid pattern: " + failure.what());
  }
  return expression;
}

}  // namespace

int TextChecker::GetLength(std::string_view text) {
  int length = 0;
  // Two Latin letters and one Chinese character give 1 + 1 + 2 = 4.
  for (char32_t character : engine::ui::TextMarkup::DecodeUtf8(text)) length += character > 0xFF ? 2 : 1;
  return length;
}

bool TextChecker::Check(std::string_view input, const std::string& pattern, int minLength, int maxLength) {
  int length = GetLength(input);
  if (minLength > 0 && length < minLength) return false;
  if (maxLength > 0 && length > maxLength) return false;
  // Compiled on each call, and only once the length fits, so a bad pattern goes unreported for
  // input of the wrong length.
  return std::regex_search(Wide(input), Compile(pattern));
}

}  // namespace qz
