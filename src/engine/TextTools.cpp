/*
 * Splits, trims and compares byte strings. Split, SplitLines and Trim return views into the
 * caller's text, which must outlive them; LowerAscii returns its own copy.
 */
#include "engine/TextTools.h"

#include <algorithm>

namespace engine {
namespace {

char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

std::vector<std::string_view> TextTools::Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    std::size_t end = text.find(separator);
    // When no separator is left, end is npos and substr takes the whole rest, so the last piece is
    // added before returning.
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

std::vector<std::string_view> TextTools::SplitLines(std::string_view text) { return Split(text, '\n'); }

std::string_view TextTools::Trim(std::string_view text) {
  std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // A non-blank exists here, so the second search succeeds: "  ab " gives first 2, last 3 and
  // length 2.
  return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string TextTools::LowerAscii(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), LowerAsciiChar);
  return lower;
}

bool TextTools::EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  // Passing both ends makes texts of different length unequal.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                    [](char x, char y) { return LowerAsciiChar(x) == LowerAsciiChar(y); });
}

}  // namespace engine
