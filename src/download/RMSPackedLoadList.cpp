#include "download/RMSPackedLoadList.h"

#include <charconv>

#include "engine/SafePath.h"

namespace qz {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

}  // namespace

std::vector<std::string_view> RMSPackedLoadList::Split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      pieces.push_back(text.substr(start));
      return pieces;
    }
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::vector<std::string_view> RMSPackedLoadList::SplitLines(std::string_view body) { return Split(body, '\n'); }

std::string_view RMSPackedLoadList::Trim(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

std::int32_t RMSPackedLoadList::ParseSize(std::string_view field, std::string_view what) {
  std::string_view digits = Trim(field);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw PackedListError(std::string(what) + " is not a 32-bit number: \"" + std::string(field) + "\"");
  }
  return value;
}

PackedListLine RMSPackedLoadList::ParseLine(std::string_view line, EPackedListKind kind) {
  std::vector<std::string_view> fields = Split(line, '|');
  std::size_t wanted = kind == EPackedListKind::Data ? 3 : 4;
  if (fields.size() < wanted) {
    throw PackedListError("has " + std::to_string(fields.size()) + " fields, " + std::to_string(wanted) +
                          " are needed");
  }
  PackedListLine parsed;
  parsed.path = std::string(fields[0]);
  parsed.localName = std::string(Trim(fields[0]));
  std::string unsafe = engine::SafePath::Check(parsed.localName);
  if (!unsafe.empty()) throw PackedListError("refused path \"" + parsed.path + "\": " + unsafe);
  parsed.md5 = std::string(Trim(fields[1]));
  parsed.size = ParseSize(fields[2], "size (field 3)");
  if (kind == EPackedListKind::Image) parsed.packedSize = ParseSize(fields[3], "packed size (field 4)");
  return parsed;
}

}  // namespace qz
