// What scripts see of the dropdown with Lua listeners.
#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIDropdown.h"

namespace qz {

// Binds the dropdown on top of the engine's Dropdown class and registers it as a component type
// under the same name. Reading "value" calls value(), while assigning it runs WriteValue, so both
// directions go through the widget's methods.
void RegisterUIDropdownBindings(BindingRegistry& registry) {
  registry.Class<UIDropdown, engine::ui::Dropdown>("UIDropdown")
      .Method("ClearOption", &UIDropdown::ClearOption)
      .Method("AddOption", &UIDropdown::AddOption)
      .Method("AddListener", &UIDropdown::AddListener)
      .Method("SetInteractable", &UIDropdown::SetInteractable)
      .PlainProperty("value", [](const UIDropdown& d) { return d.value(); }, &UIDropdown::WriteValue);
  ComponentTypes::Register<UIDropdown>("UIDropdown");
}

}  // namespace qz
