#pragma once

#include "engine/Component.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/LuaValue.h"

namespace qz {

// Lets an animation clip's event call back into Lua.
class UIAnimationEvent : public engine::Behaviour {
 public:
  LuaValue parameter;
  LuaFunctionRef luaCallBack;

  void SetAnimateCallBck(LuaFunctionRef function) { luaCallBack = std::move(function); }
  // Calls the callback with this component, when one is set.
  void AnimateCallLua() {
    if (luaCallBack) luaCallBack.Call(this);
  }
};

}  // namespace qz
