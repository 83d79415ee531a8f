/*
 * Turns UTF-8 text into one record per decoded character; tags stay in the sequence but are
 * flagged, so indexes still match the decoded text. Parse decodes first, then makes one pass that
 * carries bold and italic depths and stacks of sizes and colours, stamping the current state on
 * the characters it visits. A size or colour value that cannot be read leaves its tag as plain
 * text.
 */
#include "engine/ui/TextMarkup.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <utility>

namespace engine::ui {
namespace {

struct NamedColor {
  const char* name;
  Color32 color;
};

// Names must be lower case, because ParseColor lowers its input before comparing. The array size
// must match the list: a spare slot would hold a null name, which the string comparison cannot
// take.
constexpr std::array<NamedColor, 22> kColorNames = {{
    {"aqua", {0, 255, 255, 255}},     {"black", {0, 0, 0, 255}},         {"blue", {0, 0, 255, 255}},
    {"brown", {165, 42, 42, 255}},    {"cyan", {0, 255, 255, 255}},      {"darkblue", {0, 0, 160, 255}},
    {"fuchsia", {255, 0, 255, 255}},  {"green", {0, 128, 0, 255}},       {"grey", {128, 128, 128, 255}},
    {"gray", {128, 128, 128, 255}},   {"lightblue", {173, 216, 230, 255}}, {"lime", {0, 255, 0, 255}},
    {"magenta", {255, 0, 255, 255}},  {"maroon", {128, 0, 0, 255}},      {"navy", {0, 0, 128, 255}},
    {"olive", {128, 128, 0, 255}},    {"orange", {255, 165, 0, 255}},    {"purple", {128, 0, 128, 255}},
    {"red", {255, 0, 0, 255}},        {"silver", {192, 192, 192, 255}},  {"teal", {0, 128, 128, 255}},
    {"white", {255, 255, 255, 255}},
}};

std::u32string_view Slice(const std::u32string& text, std::size_t from, std::size_t to) {
  return std::u32string_view(text).substr(from, to - from);
}

// Only the text is lowered, so the prefix must be given in lower case.
bool StartsWith(std::u32string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char32_t c = text[i];
    if (c >= 'A' && c <= 'Z') c = c - 'A' + 'a';
    if (c != static_cast<unsigned char>(prefix[i])) return false;
  }
  return true;
}

// Gives one byte per character, so positions are kept; a non-ASCII character becomes '?'.
std::string Ascii(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

// The whole text must be a number: "12px", an empty string, negative values, infinity and NaN all
// give nullopt.
std::optional<float> ParseNumber(std::string_view text) {
  float value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0)
    return std::nullopt;
  return value;
}

// The quad tag's size attribute, from the text between "<quad" and its end.
float QuadSize(std::string_view attributes) {
  std::size_t at = 0;
  while ((at = attributes.find("size=", at)) != std::string_view::npos) {
    // Keeps a longer attribute name that ends in "size=" from being taken for the size.
    bool wordStart = at == 0 || attributes[at - 1] == ' ';
    std::size_t end = attributes.find_first_of(" /", at + 5);
    // For " size=20 /" the match is at 1 and the next blank at 8, so 8 - 1 - 5 = 2 characters,
    // "20", are read.
    auto number = ParseNumber(attributes.substr(at + 5, end == std::string_view::npos ? end : end - at - 5));
    if (wordStart && number) return *number;
    at += 5;
  }
  return 0;
}

}  // namespace

std::u32string TextMarkup::DecodeUtf8(std::string_view utf8) {
  std::u32string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    // The lead byte's top bits give the sequence length; a stray continuation byte gives 0 and is
    // rejected below.
    int length = byte < 0x80 ? 1 : (byte >> 5) == 6 ? 2 : (byte >> 4) == 14 ? 3 : (byte >> 3) == 30 ? 4 : 0;
    char32_t code = length == 1 ? byte : length == 2 ? byte & 0x1F : length == 3 ? byte & 0x0F : byte & 0x07;
    bool valid = length > 0 && i + static_cast<std::size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      auto next = static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]);
      if ((next >> 6) != 2) valid = false;
      // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
      code = (code << 6) | (next & 0x3F);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out.push_back(0xFFFD);
      // Skips one byte only, so a good character after a broken sequence survives: E4 B8 41 gives
      // two U+FFFD and then 'A'.
      ++i;
      continue;
    }
    out.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return out;
}

// Splits each code point into six-bit groups, lowest last, behind a lead byte that tells the
// length: U+4E2D becomes E4 B8 AD. Expects valid code points, as DecodeUtf8 yields.
std::string TextMarkup::EncodeUtf8(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) {
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

std::optional<Color32> TextMarkup::ParseColor(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  if (!value.empty() && value[0] == '#') {
    if (value.size() != 7 && value.size() != 9) return std::nullopt;
    // Alpha stays 255 when only six digits are given; "#ff8000" gives 255, 128, 0, 255.
    unsigned char parts[4] = {0, 0, 0, 255};
    for (std::size_t k = 0; k * 2 + 1 < value.size(); ++k) {
      auto [end, error] = std::from_chars(value.data() + 1 + k * 2, value.data() + 3 + k * 2, parts[k], 16);
      // The end check catches a pair such as "1g", where parsing succeeds but stops after one
      // digit.
      if (error != std::errc() || end != value.data() + 3 + k * 2) return std::nullopt;
    }
    return Color32{parts[0], parts[1], parts[2], parts[3]};
  }
  std::string lower(value);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const auto& named : kColorNames)
    if (lower == named.name) return named.color;
  return std::nullopt;
}

std::vector<MarkedCharacter> TextMarkup::Parse(std::string_view utf8, bool richText) {
  std::u32string text = DecodeUtf8(utf8);
  std::vector<MarkedCharacter> out(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) out[i].code = text[i];
  if (!richText) return out;

  // Depths rather than flags, so nested bold tags need as many closings; a surplus closing tag is
  // still mark-up but changes nothing.
  int bold = 0, italic = 0;
  std::vector<int> sizes;
  std::vector<Color32> colors;
  for (std::size_t i = 0; i < text.size();) {
    // The state is stamped before the tag is read, so an opening tag's own characters carry the
    // style from outside it.
    MarkedCharacter& here = out[i];
    here.bold = bold > 0;
    here.italic = italic > 0;
    here.size = sizes.empty() ? 0 : sizes.back();
    if (!colors.empty()) here.color = colors.back();
    std::size_t close = text[i] == '<' ? text.find('>', i) : std::u32string::npos;
    if (close == std::u32string::npos) {
      ++i;
      continue;
    }
    std::u32string_view tag = Slice(text, i, close + 1);
    std::string body = Ascii(tag.substr(1, tag.size() - 2));
    bool known = true;
    if (body == "b") ++bold;
    else if (body == "/b") bold = std::max(0, bold - 1);
    else if (body == "i") ++italic;
    else if (body == "/i") italic = std::max(0, italic - 1);
    else if (body == "/size") { if (!sizes.empty()) sizes.pop_back(); }
    else if (body == "/color") { if (!colors.empty()) colors.pop_back(); }
    else if (body == "/material" || StartsWith(tag, "<material=")) {}
    else if (StartsWith(tag, "<size=")) {
      auto size = ParseNumber(body.substr(5));
      // Sizes below 1 are refused because 0 stands for the text's own size. The cap comes before
      // the cast so that a huge number still fits an int.
      if (size && *size >= 1) sizes.push_back(static_cast<int>(std::min(*size, static_cast<float>(Font::kMaxPixelSize))));
      else known = false;
    } else if (StartsWith(tag, "<color=")) {
      auto color = ParseColor(body.substr(6));
      if (color) colors.push_back(*color); else known = false;
    } else if (StartsWith(tag, "<quad") && (body.size() == 4 || body[4] == ' ')) {
      here.quadSize = QuadSize(body.substr(4));
    } else {
      known = false;
    }
    if (!known) {
      // Moves past the '<' only, so a real tag further in is still found: in "<x<b>" the first two
      // characters are text and "<b>" turns bold on.
      ++i;
      continue;
    }
    // The pass jumps over the rest of the tag, so its characters get their flag and style here.
    for (std::size_t k = i; k <= close; ++k) {
      out[k].markup = true;
      out[k].bold = here.bold;
      out[k].italic = here.italic;
      out[k].size = here.size;
    }
    i = close + 1;
  }
  return out;
}

}  // namespace engine::ui
