// What scripts see of the slider widget with Lua listeners.
#include "engine/GameObject.h"
#include "engine/ui/Slider.h"
#include "lua/binding/Binding.h"
#include "ui/UISlider.h"

namespace qz {

void RegisterUISliderBindings(BindingRegistry& registry) {
  registry.Class<UISlider, engine::ui::Slider>("UISlider")
      .Method("AddListener", [](UISlider& slider, LuaFunctionRef function) { slider.AddListener(std::move(function)); })
      .Field("parameter", &UISlider::parameter, Access::ReadWrite)
      .PlainProperty("value", [](const UISlider& s) { return s.value(); }, [](UISlider& s, float v) { s.set_value(v); });
}

}  // namespace qz
