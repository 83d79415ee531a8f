#pragma once

#include <string>
#include <vector>

#include "lua/binding/LuaRef.h"
#include "lua/binding/LuaValue.h"

namespace qz {

// A Lua function held by the host (a callback). Two references to the same
// function compare equal, so listener sets can ignore a second registration.
// Calling it runs the function in protected mode; a Lua error reaches the
// host as a LuaError carrying the Lua traceback. Once the state is closed
// the reference is dead: alive() is false and calling it throws.
class LuaFunctionRef {
 public:
  LuaFunctionRef() = default;
  // References the function at idx of L; throws BindingError for another kind.
  LuaFunctionRef(const LuaStateLifePtr& life, lua_State* L, int idx);

  bool alive() const { return ref_.alive(); }
  explicit operator bool() const { return alive(); }
  bool operator==(const LuaFunctionRef& other) const { return ref_ == other.ref_; }
  void Push(lua_State* L) const { ref_.Push(L); }
  const LuaRef& ref() const { return ref_; }

  // Calls with host arguments (each converted as a bound function's result
  // would be) and converts the first result to R.
  template <class R = void, class... A>
  R Call(A&&... args) const;
  // Calls and returns every result.
  template <class... A>
  std::vector<LuaValue> CallResults(A&&... args) const;

  // Calls the function with the nargs values on top of the stack of the
  // state's main thread; leaves its results there and returns their count.
  // Throws LuaError (with traceback) when the function raises an error.
  int Invoke(int nargs) const;
  lua_State* state() const;

 private:
  LuaRef ref_;
};

// Runs the function below the nargs arguments on top of L's stack under a
// traceback handler; on an error throws LuaError with message and traceback.
int ProtectedInvoke(lua_State* L, int nargs);
// The same with the handler already on the stack at handlerIndex, below the
// function at functionIndex. The results replace the function and its
// arguments (their count is returned); on an error the stack ends below the
// handler.
int InvokeWithHandler(lua_State* L, int handlerIndex, int functionIndex, int nargs);
// Throws the error of a failed call with its handler at handlerIndex as
// LuaError, leaving the stack below the handler.
[[noreturn]] void ThrowLuaError(lua_State* L, int handlerIndex);
// The message handler of these calls: the error text and the traceback.
int TracebackHandler(lua_State* L);

}  // namespace qz

#include "lua/binding/Stack.h"

namespace qz {

class BindingRegistry;
template <class P>
struct ArgConverter;
template <class V>
void PushValue(BindingRegistry& registry, lua_State* L, V&& value);

template <class R, class... A>
R LuaFunctionRef::Call(A&&... args) const {
  lua_State* L = state();
  int top = lua_gettop(L);
  Push(L);
  BindingRegistry& registry = *ref_.life()->registry;
  (PushValue(registry, L, std::forward<A>(args)), ...);
  int results = Invoke(static_cast<int>(sizeof...(A)));
  if constexpr (std::is_void_v<R>) {
    lua_settop(L, top);
  } else {
    struct Restore {
      lua_State* L;
      int top;
      ~Restore() { lua_settop(L, top); }
    } restore{L, top};
    if (results == 0) lua_pushnil(L);
    return ArgConverter<R>::Get(registry, L, top + 1);
  }
}

template <class... A>
std::vector<LuaValue> LuaFunctionRef::CallResults(A&&... args) const {
  lua_State* L = state();
  int top = lua_gettop(L);
  Push(L);
  BindingRegistry& registry = *ref_.life()->registry;
  (PushValue(registry, L, std::forward<A>(args)), ...);
  int results = Invoke(static_cast<int>(sizeof...(A)));
  std::vector<LuaValue> values;
  values.reserve(static_cast<std::size_t>(results));
  for (int i = 1; i <= results; ++i) values.push_back(LuaValue::FromStack(ref_.life(), L, top + i));
  lua_settop(L, top);
  return values;
}

}  // namespace qz
