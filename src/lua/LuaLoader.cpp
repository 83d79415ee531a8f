/*
 * Finds a named script on the Lua state's search path and reads it whole; in bundle mode it logs
 * an error and gives nothing.
 */
#include "lua/LuaLoader.h"

#include <utility>

#include "engine/Debug.h"
#include "engine/WholeFile.h"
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
  std::error_code error;
  std::optional<std::string> code = engine::WholeFile::TryReadText(*path, engine::WholeFile::kNoLimit, error);
  // A file that was found but cannot be read gives nothing too; the error code is dropped.
  if (!code) return std::nullopt;
  return Script{std::move(*code), "@" + path->string()};
}

}  // namespace qz
