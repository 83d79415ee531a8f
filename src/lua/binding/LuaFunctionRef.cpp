/*
 * Runs Lua functions in protected mode and turns their failures into C++ exceptions. The traceback
 * handler sits below the function, so it runs while the failing calls are still on the stack;
 * ThrowLuaError then clears the stack and picks the exception type.
 */
#include "lua/binding/LuaFunctionRef.h"

#include "lua/binding/LuaError.h"
#include "lua/binding/LuaHeaders.h"

namespace qz {

int TracebackHandler(lua_State* L) {
  const char* message = lua_tostring(L, 1);
  if (!message) {
    if (luaL_callmeta(L, 1, "__tostring") && lua_isstring(L, -1)) {
      message = lua_tostring(L, -1);
    } else {
      lua_pushfstring(L, "(error object is a %s value)", luaL_typename(L, 1));
      message = lua_tostring(L, -1);
    }
  }
  // Level 1 leaves this handler itself out of the traceback.
  luaL_traceback(L, L, message, 1);
  return 1;
}

namespace {

// The traceback handler, made once per state and kept in its registry
// under a negative integer key, which luaL_ref never hands out.
constexpr int kTracebackSlot = -7301;

void PushTraceback(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kTracebackSlot);
  if (lua_type(L, -1) == LUA_TFUNCTION) return;
  lua_pop(L, 1);
  lua_pushcfunction(L, TracebackHandler);
  // lua_rawseti pops one copy; the other remains as the pushed value.
  lua_pushvalue(L, -1);
  lua_rawseti(L, LUA_REGISTRYINDEX, kTracebackSlot);
}

}  // namespace

LuaFunctionRef::LuaFunctionRef(const LuaStateLifePtr& life, lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TFUNCTION)
    throw BindingError(std::string("function expected, got ") + luaL_typename(L, idx));
  ref_ = LuaRef(life, L, idx);
}

lua_State* LuaFunctionRef::state() const {
  if (!ref_.alive()) throw LuaError("Lua callback called after its state was closed");
  return ref_.life()->L;
}

int LuaFunctionRef::Invoke(int nargs) const { return ProtectedInvoke(state(), nargs); }

// With five values on the stack and nargs 2, the function is at 3. The handler is inserted there
// and the function moves to 4, so removing the handler afterwards makes the results start at 3.
int ProtectedInvoke(lua_State* L, int nargs) {
  int functionIndex = lua_gettop(L) - nargs;
  PushTraceback(L);
  lua_insert(L, functionIndex);
  int results = InvokeWithHandler(L, functionIndex, functionIndex + 1, nargs);
  lua_remove(L, functionIndex);
  return results;
}

int InvokeWithHandler(lua_State* L, int handlerIndex, int functionIndex, int nargs) {
  if (lua_pcall(L, nargs, LUA_MULTRET, handlerIndex) != 0) ThrowLuaError(L, handlerIndex);
  return lua_gettop(L) - functionIndex + 1;
}

void ThrowLuaError(lua_State* L, int handlerIndex) {
  // Copied before lua_settop drops the value, after which Lua may collect the string.
  std::string message = lua_isstring(L, -1) ? lua_tostring(L, -1) : "(error without message)";
  lua_settop(L, handlerIndex - 1);
  // The traceback follows the text, hence a prefix test. LuaExitRequest is also a LuaError, so a
  // caller that tells them apart must catch it first.
  if (message.starts_with(kLuaExitMessage)) throw LuaExitRequest(message);
  throw LuaError(message);
}

}  // namespace qz
