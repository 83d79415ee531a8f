// What scripts see of the dropdown and the input field with Lua listeners.
#include "engine/GameObject.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/InputField.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIDropdown.h"
#include "ui/UIInputField.h"

namespace qz {

void RegisterUIDropdownBindings(BindingRegistry& registry) {
  registry.Class<UIDropdown, engine::ui::Dropdown>("UIDropdown")
      .Method("ClearOption", &UIDropdown::ClearOption)
      .Method("AddOption", &UIDropdown::AddOption)
      .Method("AddListener", &UIDropdown::AddListener)
      .Method("SetInteractable", &UIDropdown::SetInteractable)
      .PlainProperty("value", [](const UIDropdown& d) { return d.value(); }, &UIDropdown::WriteValue);
  ComponentTypes::Register<UIDropdown>("UIDropdown");
}

void RegisterUIInputFieldBindings(BindingRegistry& registry) {
  registry.Class<UIInputField, engine::ui::InputField>("UIInputField")
      .Method("AddListener", &UIInputField::AddListener)
      .Method("ClearListener", &UIInputField::ClearListener)
      .Field("parameter", &UIInputField::parameter, Access::ReadWrite)
      .Field("onChangeEvent", &UIInputField::onChangeEvent, Access::ReadWrite)
      .Field("onEndEvent", &UIInputField::onEndEvent, Access::ReadWrite);
  ComponentTypes::Register<UIInputField>("UIInputField");
}

}  // namespace qz
