#include "ui/RichTextMarkup.h"

#include <algorithm>

namespace qz {
namespace {

constexpr std::size_t npos = std::string_view::npos;

// What the dot of a pattern without the single-line option does not match.
bool IsLineEnd(char c) { return c == '\n' || c == '\r'; }

std::size_t NextLineEnd(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i)
    if (IsLineEnd(text[i])) return i;
  return text.size();
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// \d*\.?\d+%? matched in full by the run of digits, dots and percent signs
// at from (the pattern is followed by a blank, which the run cannot hold).
std::size_t Number(std::string_view text, std::size_t from) {
  std::size_t end = from;
  while (end < text.size() && (IsDigit(text[end]) || text[end] == '.' || text[end] == '%')) ++end;
  std::string_view run = text.substr(from, end - from);
  if (!run.empty() && run.back() == '%') run.remove_suffix(1);
  if (run.empty() || !IsDigit(run.back())) return npos;
  std::size_t dot = run.find('.');
  if (run.find('%') != npos || (dot != npos && run.find('.', dot + 1) != npos)) return npos;
  return end;
}

// "size=N h=N c=N o=N />" at from: the end of the match and the four numbers.
std::size_t Tail(std::string_view text, std::size_t from, std::array<RichTextMarkup::Span, 6>& groups) {
  static constexpr std::string_view kLabels[4] = {"size=", " h=", " c=", " o="};
  std::size_t at = from;
  for (int k = 0; k < 4; ++k) {
    if (text.substr(at, kLabels[k].size()) != kLabels[k]) return npos;
    at += kLabels[k].size();
    std::size_t end = Number(text, at);
    if (end == npos) return npos;
    groups[static_cast<std::size_t>(2 + k)] = {at, end - at};
    at = end;
  }
  if (text.substr(at, 3) != " />") return npos;
  return at + 3;
}

}  // namespace

std::optional<RichTextMarkup::Match> RichTextMarkup::FindImage(std::string_view text, std::size_t from) {
  static constexpr std::string_view kOpen = "<quad a=";
  std::size_t open = text.find(kOpen, from);
  if (open == npos) return std::nullopt;
  // The leftmost opening with the shortest a, then the shortest s: the first
  // " s=" after it, then the first " size=..." tail after that. A later
  // opening could only find the same tails or fewer, so one try decides.
  std::size_t a = open + kOpen.size();
  std::size_t sLabel = text.find(" s=", a + 1);
  if (sLabel == npos) return std::nullopt;
  std::size_t s = sLabel + 3;
  for (std::size_t tail = text.find(" size=", s + 1); tail != npos; tail = text.find(" size=", tail + 1)) {
    Match match;
    std::size_t end = Tail(text, tail + 1, match.groups);
    if (end == npos) continue;
    match.whole = {open, end - open};
    match.groups[0] = {a, sLabel - a};
    match.groups[1] = {s, tail - s};
    return match;
  }
  return std::nullopt;
}

std::optional<RichTextMarkup::Match> RichTextMarkup::FindUrl(std::string_view text, std::size_t from) {
  static constexpr std::string_view kOpen = "<url=", kClose = "</url>";
  for (std::size_t open = text.find(kOpen, from); open != npos;) {
    std::size_t value = open + kOpen.size();
    std::size_t lineEnd = NextLineEnd(text, value);
    // The shortest value ends at the first '>' after one character; a longer
    // one could only look for the end tag later on the same line.
    std::size_t close = value < lineEnd ? text.find('>', value + 1) : npos;
    std::size_t end = close != npos && close < lineEnd ? text.find(kClose, close + 1) : npos;
    if (end != npos && end <= lineEnd) {
      Match match;
      match.whole = {open, end + kClose.size() - open};
      match.groups[0] = {value, close - value};
      match.groups[1] = {close + 1, end - close - 1};
      return match;
    }
    // Every later opening on this line fails the same way.
    open = lineEnd < text.size() ? text.find(kOpen, lineEnd + 1) : npos;
  }
  return std::nullopt;
}

std::optional<RichTextMarkup::Span> RichTextMarkup::FindStyleTag(std::string_view text, std::size_t from) {
  static constexpr std::string_view kFixed[] = {"<b>", "</b>", "<i>", "</i>", "</size>", "</color>", "</material>"};
  static constexpr std::string_view kValued[] = {"<size=", "<color=", "<material="};
  for (std::size_t at = text.find('<', from); at != npos; at = text.find('<', at + 1)) {
    std::string_view rest = text.substr(at);
    for (std::string_view tag : kFixed)
      if (rest.starts_with(tag)) return Span{at, tag.size()};
    for (std::string_view tag : kValued) {
      if (!rest.starts_with(tag)) continue;
      std::size_t lineEnd = NextLineEnd(text, at + tag.size());
      std::size_t close = text.find('>', at + tag.size());
      if (close != npos && close < lineEnd) return Span{at, close + 1 - at};
    }
  }
  return std::nullopt;
}

}  // namespace qz
