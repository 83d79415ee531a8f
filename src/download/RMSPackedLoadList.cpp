/*
 * Turns one "|"-separated list line into its fields, throwing instead of returning a partly filled
 * result. ParseLine checks the field count before it indexes, then the path, and hands the numeric
 * fields to ParseSize.
 */
#include "download/RMSPackedLoadList.h"

#include <charconv>

#include "engine/SafePath.h"
#include "engine/TextTools.h"

namespace qz {

std::int32_t RMSPackedLoadList::ParseSize(std::string_view field, std::string_view what) {
  std::string_view digits = engine::TextTools::Trim(field);
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Parsing stops at the first character that does not fit, so end must reach the end of the text:
  // "12a" gives 12 but is refused. A leading minus is accepted, so callers can receive a negative
  // value.
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
    throw PackedListError(std::string(what) + " is not a 32-bit number: \"" + std::string(field) + "\"");
  }
  return value;
}

PackedListLine RMSPackedLoadList::ParseLine(std::string_view line, EPackedListKind kind) {
  std::vector<std::string_view> fields = engine::TextTools::Split(line, '|');
  std::size_t wanted = kind == EPackedListKind::Data ? 3 : 4;
  // Only too few fields are refused; extra ones are ignored.
  if (fields.size() < wanted) {
    throw PackedListError("has " + std::to_string(fields.size()) + " fields, " + std::to_string(wanted) +
                          " are needed");
  }
  PackedListLine parsed;
  parsed.path = std::string(fields[0]);
  parsed.localName = std::string(engine::TextTools::Trim(fields[0]));
  std::string unsafe = engine::SafePath::Check(parsed.localName);
  if (!unsafe.empty()) throw PackedListError("refused path \"" + parsed.path + "\": " + unsafe);
  parsed.md5 = std::string(engine::TextTools::Trim(fields[1]));
  parsed.size = ParseSize(fields[2], "size (field 3)");
  if (kind == EPackedListKind::Image) parsed.packedSize = ParseSize(fields[3], "packed size (field 4)");
  return parsed;
}

}  // namespace qz
