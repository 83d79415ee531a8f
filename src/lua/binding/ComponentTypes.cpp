/*
 * Keeps one process-wide list of component types and finds an entry from a Lua value, either by
 * name or by comparing a class table with the global that each name leads to at that moment. A
 * pointer from At holds only until the next Add, which may overwrite the entry or reallocate the
 * list.
 */
#include "lua/binding/ComponentTypes.h"

#include <string_view>

namespace qz {
namespace {

// Pushes the value under a dotted global name ("Engine.UI.Text"), or nil.
void PushDotted(lua_State* L, std::string_view name) {
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  while (!name.empty()) {
    std::size_t dot = name.find('.');
    std::string part(name.substr(0, dot));
    // A part that leads to a non-table ends the walk with nil, as indexing it could raise a Lua
    // error.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_pushnil(L);
      return;
    }
    lua_getfield(L, -1, part.c_str());
    lua_remove(L, -2);
    name = dot == std::string_view::npos ? std::string_view() : name.substr(dot + 1);
  }
}

}  // namespace

std::vector<ComponentTypes::Type>& ComponentTypes::Types() {
  static std::vector<Type> types;
  return types;
}

void ComponentTypes::Add(Type type) {
  for (auto& known : Types())
    if (known.luaName == type.luaName) {
      known = std::move(type);
      return;
    }
  Types().push_back(std::move(type));
}

const ComponentTypes::Type* ComponentTypes::At(lua_State* L, int idx) {
  if (lua_type(L, idx) == LUA_TSTRING) {
    std::string_view name = lua_tostring(L, idx);
    for (const auto& type : Types())
      if (type.luaName == name) return &type;
    return nullptr;
  }
  if (!lua_istable(L, idx)) return nullptr;
  for (const auto& type : Types()) {
    PushDotted(L, type.luaName);
    // The push shifts a negative idx by one: what was at -1 is now at -2.
    bool same = lua_rawequal(L, -1, idx < 0 ? idx - 1 : idx);
    lua_pop(L, 1);
    if (same) return &type;
  }
  return nullptr;
}

}  // namespace qz
