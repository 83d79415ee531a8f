#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The small text operations of lists, headers and settings, on bytes: no
// locale, ASCII only (other bytes, UTF-8 included, pass unchanged).
class TextTools {
 public:
  // Spaces, tabs, carriage returns, line feeds, vertical tabs and form feeds.
  static constexpr std::string_view kBlanks = " \t\r\n\v\f";

  // The pieces between separators: "a|b|" gives "a", "b" and "", and an
  // empty text one empty piece.
  static std::vector<std::string_view> Split(std::string_view text, char separator);
  // Split at every line feed; a carriage return before it stays on its line.
  static std::vector<std::string_view> SplitLines(std::string_view text);
  // Without the blanks at either end.
  static std::string_view Trim(std::string_view text);
  static bool IsBlank(std::string_view text) { return Trim(text).empty(); }
  // With A-Z as a-z.
  static std::string LowerAscii(std::string_view text);
  static bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);
};

}  // namespace engine
