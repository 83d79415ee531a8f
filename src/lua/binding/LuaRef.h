#pragma once

#include <memory>

#include "lua/binding/LuaStateLife.h"

struct lua_State;

namespace qz {

// A host-held reference to a Lua value (a table, function, userdata or
// thread) in the registry of its state. Copies share one registry slot,
// released with the last copy; once the state is closed the reference is
// dead and pushing it fails.
class LuaRef {
 public:
  LuaRef() = default;
  // References the value at index idx of L (which is left on the stack).
  LuaRef(const LuaStateLifePtr& life, lua_State* L, int idx);

  // Set and its state still open.
  bool alive() const;
  explicit operator bool() const { return alive(); }
  // Pushes the value onto L; throws BindingError when the state is gone or L
  // belongs to another state.
  void Push(lua_State* L) const;
  // Identity of the referenced value: two references to the same table or
  // function compare equal.
  bool operator==(const LuaRef& other) const;
  const LuaStateLifePtr& life() const;

 private:
  struct Slot;
  std::shared_ptr<Slot> slot_;
};

}  // namespace qz
