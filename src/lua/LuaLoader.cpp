#include "lua/LuaLoader.h"

#include <fstream>
#include <sstream>

#include "engine/Debug.h"
#include "lua/binding/LuaState.h"

namespace qz {

std::optional<LuaLoader::Script> LuaLoader::ReadFile(const LuaState& state, std::string_view name) const {
  if (beZip) {
    // This host has no script bundles; scripts always come from the folders.
    engine::Debug::LogError("Lua script " + std::string(name) + " requested from bundles, which this host does not load");
    return std::nullopt;
  }
  std::optional<std::filesystem::path> path = state.FindFile(name);
  if (!path) return std::nullopt;
  std::ifstream file(*path, std::ios::binary);
  if (!file) return std::nullopt;
  std::ostringstream code;
  code << file.rdbuf();
  return Script{code.str(), "@" + path->string()};
}

}  // namespace qz
