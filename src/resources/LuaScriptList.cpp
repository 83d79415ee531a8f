/*
 * Cuts a script-list line at its bars. SplitFields works on views, which stay valid only while the
 * line's text lives; ParseLine copies them into owned strings.
 */
#include "resources/LuaScriptList.h"

#include "engine/TextTools.h"

namespace qz {
namespace {

// Index 1 of "a|b|c" drops "a|" and gives "b"; a field that is missing gives an empty view.
std::string_view Field(std::string_view line, std::size_t index) {
  for (std::size_t i = 0; i < index; ++i) {
    auto bar = line.find('|');
    if (bar == std::string_view::npos) return {};
    line.remove_prefix(bar + 1);
  }
  return line.substr(0, line.find('|'));
}

}  // namespace

LuaScriptList::Fields LuaScriptList::SplitFields(std::string_view line) {
  Fields fields;
  std::string_view first = Field(line, 0);
  bool hasBar = line.find('|') != std::string_view::npos;
  // Without a bar, the line's end belongs to the first field.
  if (!hasBar && first.ends_with('\r')) first.remove_suffix(1);
  fields.serverName = first;
  fields.path = engine::TextTools::Trim(first);
  // The bar decides presence: "a" has no md5, while "a|" has an empty one.
  if (hasBar) fields.md5 = engine::TextTools::Trim(Field(line, 1));
  return fields;
}

LuaScriptList::Entry LuaScriptList::ParseLine(std::string_view line) {
  Fields fields = SplitFields(line);
  Entry entry{std::string(fields.path), std::string(fields.serverName), std::nullopt};
  if (fields.md5) entry.md5 = std::string(*fields.md5);
  return entry;
}

bool LuaScriptList::IsBlank(std::string_view line) { return engine::TextTools::IsBlank(line); }

}  // namespace qz
