/*
 * Notifies a dropdown's Lua listeners by two paths, script writes and the closing of the option
 * list, which LateUpdate detects by comparing frames.
 */
#include "ui/UIDropdown.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/WidgetTypes.h"

namespace qz {

void UIDropdown::WriteValue(int value) {
  SetValueWithoutNotify(value);
  NotifyListeners();
}

void UIDropdown::LateUpdate() {
  bool expanded = IsExpanded();
  // Only the change from open to closed notifies, so a list that stays closed causes no calls.
  if (wasExpanded_ && !expanded) NotifyListeners();
  wasExpanded_ = expanded;
}

void UIDropdown::NotifyListeners() { listeners.Notify("UIDropdown " + gameObject()->name(), value()); }

void UIDropdown::RegisterComponentType() {
  engine::ComponentRegistry::Register("UIDropdown", [](engine::GameObject& object, const nlohmann::json& properties) {
    engine::ui::ApplyDropdownTemplate(*object.AddComponent<UIDropdown>(), object, properties);
  });
}

}  // namespace qz
