#pragma once

#include <vector>

#include "engine/ui/Slider.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/LuaValue.h"

namespace qz {

// The engine's slider with Lua listeners: each is called with the slider
// on every change of its value.
class UISlider : public engine::ui::Slider {
 public:
  LuaValue parameter;

  // Adds a listener unless it is already there.
  void AddListener(LuaFunctionRef function);
  std::size_t listenerCount() const { return listeners_.size(); }

  void Start() override;

  // Registers "UISlider" for scene templates (the properties of "Slider").
  static void RegisterComponentType();

 private:
  void NotifyListeners();

  std::vector<LuaFunctionRef> listeners_;
};

}  // namespace qz
