#include "resources/LuaScriptList.h"

namespace qz {
namespace {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

std::string_view Field(std::string_view line, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    auto bar = line.find('|');
    if (bar == std::string_view::npos) return {};
    line.remove_prefix(bar + 1);
  }
  return line.substr(0, line.find('|'));
}

}  // namespace

std::vector<std::string_view> LuaScriptList::SplitLines(std::string_view body) {
  std::vector<std::string_view> lines;
  for (;;) {
    auto feed = body.find('\n');
    lines.push_back(body.substr(0, feed));
    if (feed == std::string_view::npos) break;
    body.remove_prefix(feed + 1);
  }
  return lines;
}

LuaScriptList::Fields LuaScriptList::SplitFields(std::string_view line) {
  Fields fields;
  std::string_view first = Field(line, 0);
  bool hasBar = line.find('|') != std::string_view::npos;
  if (!hasBar && first.ends_with('\r')) first.remove_suffix(1);
  fields.serverName = first;
  fields.path = TrimView(first);
  if (hasBar) fields.md5 = TrimView(Field(line, 1));
  return fields;
}

LuaScriptList::Entry LuaScriptList::ParseLine(std::string_view line) {
  Fields fields = SplitFields(line);
  Entry entry{std::string(fields.path), std::string(fields.serverName), std::nullopt};
  if (fields.md5) entry.md5 = std::string(*fields.md5);
  return entry;
}

bool LuaScriptList::IsBlank(std::string_view line) { return line.find_first_not_of(kBlanks) == std::string_view::npos; }

std::string LuaScriptList::Trim(std::string_view text) { return std::string(TrimView(text)); }

std::string_view LuaScriptList::TrimView(std::string_view text) {
  auto first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(kBlanks);
  return text.substr(first, last - first + 1);
}

}  // namespace qz
