// The script list "LuaScripts.dat": any bytes split and parse without a
// crash, and a line's fields are pieces of the line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "engine/SafePath.h"
#include "engine/TextTools.h"
#include "resources/LuaScriptList.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : engine::TextTools::SplitLines(body)) {
    if (line.find('\n') != std::string_view::npos) std::abort();
    if (qz::LuaScriptList::IsBlank(line)) continue;
    qz::LuaScriptList::Entry entry = qz::LuaScriptList::ParseLine(line);
    if (line.find(entry.serverName) == std::string_view::npos) std::abort();
    if (entry.path.size() > entry.serverName.size()) std::abort();
    if (entry.md5 && line.find(*entry.md5) == std::string_view::npos) std::abort();
    if (engine::SafePath::Check(entry.path).empty() && !engine::SafePath::IsSafeRelative(entry.path)) std::abort();
  }
  return 0;
}
