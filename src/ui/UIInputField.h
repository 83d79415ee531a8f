#pragma once

#include <string>

#include "engine/ui/InputField.h"
#include "lua/binding/LuaValue.h"
#include "ui/LuaListenerSet.h"

namespace qz {

// The engine's input field with Lua listeners, each called with (text,
// parameter) on every change of the text while onChangeEvent is set and
// when editing ends while onEndEvent is set.
class UIInputField : public engine::ui::InputField {
 public:
  LuaListenerSet listeners;
  LuaValue parameter;
  bool onChangeEvent = true;
  bool onEndEvent = true;

  void AddListener(LuaFunctionRef function) { listeners.Add(std::move(function)); }
  void ClearListener() { listeners.Clear(); }

  void Start() override;

  // Registers "UIInputField" for scene templates (the properties of "InputField").
  static void RegisterComponentType();
};

}  // namespace qz
