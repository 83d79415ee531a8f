#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qz {

// The mark-up patterns of the rich-text widgets, matched with the meaning
// of these regular expressions (lazy quantifiers, leftmost match):
//   picture  <quad a=(.+?) s=(.+?) size=(\d*\.?\d+%?) h=(\d*\.?\d+%?) c=(\d*\.?\d+%?) o=(\d*\.?\d+%?) />
//            (single-line: the dot matches line breaks too)
//   link     <url=(.+?)>(.*?)</url>
//   style    <b>|</b>|<i>|</i>|<size=.*?>|</size>|<color=.*?>|</color>|<material=.*?>|</material>
// but in time linear in the text and without recursion: a library regex
// engine recurses once per character of a lazy group, and a long chat line
// from another player would overflow the stack.
class RichTextMarkup {
 public:
  static constexpr std::string_view kImagePattern =
      R"(<quad a=(.+?) s=(.+?) size=(\d*\.?\d+%?) h=(\d*\.?\d+%?) c=(\d*\.?\d+%?) o=(\d*\.?\d+%?) />)";
  static constexpr std::string_view kUrlPattern = R"(<url=(.+?)>(.*?)</url>)";

  struct Span {
    std::size_t position = 0, length = 0;
    std::string_view In(std::string_view text) const { return text.substr(position, length); }
  };
  struct Match {
    Span whole;
    std::array<Span, 6> groups{};  // the picture's six, the link's two
  };

  // The first match starting at or after from.
  static std::optional<Match> FindImage(std::string_view text, std::size_t from = 0);
  static std::optional<Match> FindUrl(std::string_view text, std::size_t from = 0);
  static std::optional<Span> FindStyleTag(std::string_view text, std::size_t from = 0);
};

}  // namespace qz
