#include "lua/binding/DottedNameKeys.h"

#include "lua/binding/LuaHeaders.h"

namespace qz {

const std::vector<int>* DottedNameKeys::Find(lua_State* L, std::string_view dottedName) {
  if (last_ && last_->first == dottedName) return &last_->second;
  auto found = names_.find(dottedName);
  if (found == names_.end()) {
    if (names_.size() >= kCapacity) return nullptr;
    std::vector<int> parts;
    for (std::size_t start = 0;;) {
      std::size_t dot = dottedName.find('.', start);
      std::string_view part = dottedName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
      lua_pushlstring(L, part.data(), part.size());
      parts.push_back(luaL_ref(L, LUA_REGISTRYINDEX));
      if (dot == std::string_view::npos) break;
      start = dot + 1;
    }
    found = names_.emplace(std::string(dottedName), std::move(parts)).first;
  }
  last_ = &*found;
  return &found->second;
}

void DottedNameKeys::Clear() {
  names_.clear();
  last_ = nullptr;
}

}  // namespace qz
