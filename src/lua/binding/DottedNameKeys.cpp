/*
 * Splits dotted names into registry references and caches them by name, remembering the last hit.
 * Once the cache is full a new name gets nullptr, and an Uncached set can serve that one lookup,
 * freeing its references when destroyed.
 */
#include "lua/binding/DottedNameKeys.h"

#include "lua/binding/LuaHeaders.h"

namespace qz {

const std::vector<int>* DottedNameKeys::FindOrAdd(lua_State* L, std::string_view dottedName) {
  auto found = names_.find(dottedName);
  if (found == names_.end()) {
    if (names_.size() >= kCapacity) return nullptr;
    found = names_.emplace(std::string(dottedName), MakeRefs(L, dottedName)).first;
  }
  // Map elements keep their address through a rehash, so this pointer holds until Clear.
  last_ = &*found;
  return &found->second;
}

std::vector<int> DottedNameKeys::MakeRefs(lua_State* L, std::string_view dottedName) {
  std::vector<int> parts;
  // "Game.Update" is cut at 4 and resumes at 5; an empty name still yields one part.
  for (std::size_t start = 0;;) {
    std::size_t dot = dottedName.find('.', start);
    std::string_view part = dottedName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    lua_pushlstring(L, part.data(), part.size());
    parts.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
    if (dot == std::string_view::npos) return parts;
    start = dot + 1;
  }
}

DottedNameKeys::Uncached::~Uncached() {
  for (int part : parts_) luaL_unref(L_, LUA_REGISTRYINDEX, part);
}

void DottedNameKeys::Clear() {
  names_.clear();
  last_ = nullptr;
}

}  // namespace qz
