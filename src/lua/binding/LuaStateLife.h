#pragma once

#include <memory>

struct lua_State;

namespace qz {

class BindingRegistry;

// Shared by a Lua state and every host-held reference into it, so that a
// reference knows when the state has been closed.
struct LuaStateLife {
  lua_State* L = nullptr;  // the main thread
  BindingRegistry* registry = nullptr;
  bool alive = false;
};

using LuaStateLifePtr = std::shared_ptr<LuaStateLife>;

}  // namespace qz
