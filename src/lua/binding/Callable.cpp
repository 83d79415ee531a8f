/*
 * Picks an overload by asking the candidates in order whether the arguments on the Lua stack fit,
 * and wraps a callable as a Lua closure that holds only its raw address.
 */
#include "lua/binding/Callable.h"

#include "lua/binding/BindingRegistry.h"
#include "lua/binding/LuaError.h"

namespace qz {

bool OverloadSet::Matches(lua_State* L) const {
  for (const auto& overload : overloads_)
    if (overload->Matches(L)) return true;
  return false;
}

int OverloadSet::Call(lua_State* L) const {
  for (const auto& overload : overloads_)
    if (overload->Matches(L)) return overload->Call(L);
  std::string kinds;
  // Reached when nothing fits; a number and a boxed Engine.GameObject are listed as "number,
  // Engine.GameObject".
  for (int i = 1; i <= lua_gettop(L); ++i) kinds += (i > 1 ? ", " : "") + DescribeArgument(L, i);
  throw BindingError("no overload of '" + name() + "' takes (" + kinds + ")");
}

int CallableThunk(lua_State* L) {
  const auto* callable = static_cast<const Callable*>(lua_touserdata(L, lua_upvalueindex(1)));
  return ProtectedCall(L, [&] { return callable->Call(L); });
}

void PushCallable(lua_State* L, const Callable* callable) {
  lua_pushlightuserdata(L, const_cast<Callable*>(callable));
  lua_pushcclosure(L, CallableThunk, 1);
}

std::string DescribeArgument(lua_State* L, int idx) {
  // A box is named by its registered class; other userdata falls through to Lua's plain type name.
  if (lua_type(L, idx) == LUA_TUSERDATA)
    if (const ObjectBox* box = ObjectBox::From(L, idx)) return box->cls->name;
  return lua_typename(L, lua_type(L, idx));
}

}  // namespace qz
