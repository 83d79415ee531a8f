#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "lua/binding/LuaHeaders.h"

namespace engine {
class Component;
class GameObject;
}  // namespace engine

namespace qz {

class BindingRegistry;

// The component classes that scripts may add to and get from a scene object
// (GameObject.AddComponent / GetComponent), named by their Lua class table or
// their full Lua name ("Engine.UI.Text").
class ComponentTypes {
 public:
  struct Type {
    std::string luaName;
    std::function<engine::Component*(engine::GameObject&)> add;
    std::function<engine::Component*(engine::GameObject&)> get;
  };
  template <class T>
  static void Register(const std::string& luaName) {
    Add({luaName, [](engine::GameObject& o) -> engine::Component* { return o.AddComponent<T>(); },
         [](engine::GameObject& o) -> engine::Component* { return o.GetComponent<T>(); }});
  }
  static void Add(Type type);
  // The type named by the value at idx (a class table or a name); nullptr when none.
  static const Type* At(lua_State* L, int idx);

 private:
  static std::vector<Type>& Types();
};

}  // namespace qz
