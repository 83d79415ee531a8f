/*
 * Forwards the engine field's change and end-of-edit callbacks to the Lua listeners. Start adds
 * both callbacks whatever the flags say; each callback reads its flag when it fires, so either
 * kind can be switched on or off later.
 */
#include "ui/UIInputField.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"

namespace qz {

void UIInputField::Start() {
  AddValueChangedListener([this](const std::string& text) {
    if (onChangeEvent) listeners.Notify("UIInputField " + gameObject()->name(), text, parameter);
  });
  AddEndEditListener([this](const std::string& text) {
    if (onEndEvent) listeners.Notify("UIInputField " + gameObject()->name(), text, parameter);
  });
}

void UIInputField::RegisterComponentType() {
  engine::ComponentRegistry::Register("UIInputField", [](engine::GameObject& object, const nlohmann::json& properties) {
    engine::ui::ApplyInputFieldTemplate(*object.AddComponent<UIInputField>(), object, properties);
  });
}

}  // namespace qz
