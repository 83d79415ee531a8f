// What scripts see of the rich-text label. Screen positions are two numbers
// (x, y), as elsewhere in the host's Lua surface.
#include "engine/GameObject.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/UIText.h"

namespace qz {

void RegisterUITextBindings(BindingRegistry& registry) {
  registry.Class<UIText, engine::ui::Text>("UIText")
      .Method("OnPointerClick", [](UIText& text, float x, float y) { text.OnPointerClickAt({x, y}); })
      .Method("IsRaycastLocationValid", [](const UIText& text, float x, float y) {
        return text.IsRaycastLocationValid({x, y});
      })
      .Field("raycastFilter", &UIText::raycastFilter, Access::ReadWrite)
      .Property("text", [](const UIText& t) { return t.text(); }, [](UIText& t, std::string text) { t.set_text(std::move(text)); });
  ComponentTypes::Register<UIText>("UIText");
}

}  // namespace qz
