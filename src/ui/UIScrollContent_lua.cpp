// What scripts see of the recycling list and its drag notifications.
#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/ScrollRect.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollController.h"

namespace qz {

// Reset and Refresh are bound through one lambda for each argument count, because an overloaded
// name does not pick a single member function and a pointer to Reset would lose its default
// argument. A script's Reset(20) therefore runs Reset(20, 0), back to the first entry.
void RegisterUIScrollContentBindings(BindingRegistry& registry) {
  // Of the data fields, scripts get the four layout settings and the three callbacks. The slot and
  // grid state, such as rootDataIndex and horizontalCount, is not bound, and rectTransform has a
  // getter only.
  registry.Class<UIScrollContent, engine::Behaviour>("UIScrollContent")
      .Method("Initialize", &UIScrollContent::Initialize)
      .Method("Reset", [](UIScrollContent& list, int count) { list.Reset(count); },
              [](UIScrollContent& list, int count, int dataIndex) { list.Reset(count, dataIndex); })
      .Method("Refresh", [](UIScrollContent& list) { list.Refresh(); },
              [](UIScrollContent& list, int count) { list.Refresh(count); })
      .Method("AddOnValueChange", [](UIScrollContent& list, LuaFunctionRef listener) {
        // The scroll position is passed as two separate numbers, so a Lua listener takes (x, y)
        // and not one vector.
        list.AddOnValueChange([listener](engine::Vector2 position) { listener.Call(position.x, position.y); });
      })
      // The callbacks' delegate constructors: a Lua function is the callback itself.
      .Method("UIScrollContent_OnInitialize", [](LuaFunctionRef function) { return function; })
      .Method("UIScrollContent_OnItemChange", [](LuaFunctionRef function) { return function; })
      .Method("UIScrollContent_OnRootChange", [](LuaFunctionRef function) { return function; })
      .Field("maxCount", &UIScrollContent::maxCount, Access::ReadWrite)
      .Field("autoFit", &UIScrollContent::autoFit, Access::ReadWrite)
      .Field("spacing", &UIScrollContent::spacing, Access::ReadWrite)
      .Field("border", &UIScrollContent::border, Access::ReadWrite)
      // Host callbacks cannot travel back to Lua: reading one tells whether it is set.
      .PlainProperty("onInitialize", [](const UIScrollContent& l) { return static_cast<bool>(l.onInitialize); },
                     [](UIScrollContent& l, UIScrollContent::InitializeCallback f) { l.onInitialize = std::move(f); })
      .PlainProperty("onItemChange", [](const UIScrollContent& l) { return static_cast<bool>(l.onItemChange); },
                     [](UIScrollContent& l, UIScrollContent::ItemChangeCallback f) { l.onItemChange = std::move(f); })
      .PlainProperty("onRootChange", [](const UIScrollContent& l) { return static_cast<bool>(l.onRootChange); },
                     [](UIScrollContent& l, UIScrollContent::RootChangeCallback f) { l.onRootChange = std::move(f); })
      .Property("rectTransform", &UIScrollContent::rectTransform);
  // Registered without members of its own, so this binding gives scripts the type but not its two
  // drag events.
  registry.Class<UIScrollController, engine::Behaviour>("UIScrollController");
  // The component type table is filled apart from the Lua classes above, so both types are entered
  // in both places, and under the same names.
  ComponentTypes::Register<UIScrollContent>("UIScrollContent");
  ComponentTypes::Register<UIScrollController>("UIScrollController");
}

}  // namespace qz
