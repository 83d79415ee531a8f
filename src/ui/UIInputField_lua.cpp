// What scripts see of the input field with Lua listeners.
#include "engine/GameObject.h"
#include "engine/ui/InputField.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIInputField.h"

namespace qz {

// Exposes the listener methods and the three fields on top of the engine's InputField class. The
// field's callbacks read the flags and the parameter at each event, so a script's assignment
// applies from the next event without adding listeners again.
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
