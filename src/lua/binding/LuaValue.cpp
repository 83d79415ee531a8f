/*
 * Moves single values between the Lua stack and a host-side variant. FromStack copies plain data
 * out and wraps the rest in a LuaRef, and Push reverses that. The accessors convert nothing, so
 * number() on the string "5" is empty.
 */
#include "lua/binding/LuaValue.h"

#include <cstdio>

#include "lua/binding/LuaHeaders.h"

namespace qz {

LuaValue LuaValue::FromStack(const LuaStateLifePtr& life, lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNONE:
    case LUA_TNIL:
      return {};
    case LUA_TBOOLEAN:
      return LuaValue(lua_toboolean(L, idx) != 0);
    case LUA_TNUMBER:
      return LuaValue(static_cast<double>(lua_tonumber(L, idx)));
    case LUA_TSTRING: {
      // The explicit size keeps zero bytes inside the string, which a plain C string copy would
      // cut off.
      std::size_t size = 0;
      const char* text = lua_tolstring(L, idx, &size);
      return LuaValue(std::string(text, size));
    }
    default:
      return LuaValue(LuaRef(life, L, idx));
  }
}

void LuaValue::Push(lua_State* L) const {
  struct Pusher {
    lua_State* L;
    void operator()(std::monostate) const { lua_pushnil(L); }
    void operator()(bool value) const { lua_pushboolean(L, value ? 1 : 0); }
    void operator()(double value) const { lua_pushnumber(L, value); }
    void operator()(const std::string& value) const { lua_pushlstring(L, value.data(), value.size()); }
    void operator()(const LuaRef& value) const { value.Push(L); }
  };
  // The overload is chosen by the held type, so a new variant alternative needs its own overload
  // above.
  std::visit(Pusher{L}, value_);
}

std::optional<bool> LuaValue::boolean() const {
  if (auto* value = std::get_if<bool>(&value_)) return *value;
  return std::nullopt;
}

std::optional<double> LuaValue::number() const {
  if (auto* value = std::get_if<double>(&value_)) return *value;
  return std::nullopt;
}

std::optional<std::string> LuaValue::string() const {
  if (auto* value = std::get_if<std::string>(&value_)) return *value;
  return std::nullopt;
}

bool LuaValue::truthy() const {
  if (isNil()) return false;
  if (auto* value = std::get_if<bool>(&value_)) return *value;
  return true;
}

std::string LuaValue::ToString() const {
  if (isNil()) return "nil";
  if (auto* value = std::get_if<bool>(&value_)) return *value ? "true" : "false";
  if (auto* value = std::get_if<double>(&value_)) {
    char text[32];
    // Fourteen significant digits without trailing zeros: 3.0 gives "3" and 0.1 gives "0.1".
    std::snprintf(text, sizeof text, "%.14g", *value);
    return text;
  }
  if (auto* value = std::get_if<std::string>(&value_)) return *value;
  const LuaRef& ref = std::get<LuaRef>(value_);
  // Must come before the state pointer is used, since the reference can outlive the state.
  if (!ref.alive()) return "(dead reference)";
  lua_State* L = ref.life()->L;
  ref.Push(L);
  std::string type = lua_typename(L, lua_type(L, -1));
  lua_pop(L, 1);
  return type;
}

}  // namespace qz
