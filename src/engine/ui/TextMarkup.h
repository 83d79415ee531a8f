#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Font.h"

namespace engine::ui {

// What one character of a text is, after rich-text mark-up is read.
struct MarkedCharacter {
  char32_t code = 0;
  bool markup = false;           // part of a tag: draws nothing, takes no room
  float quadSize = 0;            // > 0: the first character of a quad tag (a square placeholder)
  int size = 0;                  // 0: the text's own size
  bool bold = false;
  bool italic = false;
  std::optional<Color32> color;  // from a colour tag
};

// Rich-text mark-up: <b>, <i>, <size=N>, <color=NAME|#rrggbb|#rrggbbaa>
// (each with its closing tag), <material=...> (kept out of the text), and
// the placeholder <quad ... size=N ... /> (any other attributes are kept for
// the widgets that read them). Anything else that looks like a tag is text.
class TextMarkup {
 public:
  // The text's characters (UTF-8 decoded; a bad byte becomes U+FFFD) with
  // what the mark-up says of each; without richText, none is mark-up.
  static std::vector<MarkedCharacter> Parse(std::string_view utf8, bool richText);
  static std::u32string DecodeUtf8(std::string_view utf8);
  static std::string EncodeUtf8(std::u32string_view text);
  // A colour name (red, white, ...) or #rrggbb[aa].
  static std::optional<Color32> ParseColor(std::string_view value);
};

}  // namespace engine::ui
