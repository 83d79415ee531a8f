#pragma once

#include <string>

#include "engine/ui/Dropdown.h"
#include "ui/LuaListenerSet.h"

namespace qz {

// The engine's dropdown with Lua listeners: each is called with the chosen
// index whenever a script writes the value (even the same one) and whenever
// the open option list closes (chosen or not).
class UIDropdown : public engine::ui::Dropdown {
 public:
  LuaListenerSet listeners;

  // Selects the option and notifies the listeners.
  void WriteValue(int value);
  void ClearOption() { ClearOptions(); }
  void AddOption(const std::string& text) { AddOptions({text}); }
  void AddListener(LuaFunctionRef function) { listeners.Add(std::move(function)); }
  void SetInteractable(bool interactable) { set_interactable(interactable); }

  // Notices that the open list was closed.
  void LateUpdate() override;

  // Registers "UIDropdown" for scene templates (the properties of "Dropdown").
  static void RegisterComponentType();

 private:
  void NotifyListeners();

  bool wasExpanded_ = false;
};

}  // namespace qz
