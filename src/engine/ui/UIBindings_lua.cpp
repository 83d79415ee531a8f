// The UI layer's classes as scripts see them, under "Engine.UI." (and
// Engine.RectTransform), registered from this one place; the members live in
// the *_lua.cpp files beside their classes. Vector- and colour-typed
// members wait for the binding of those value types.
#include "engine/Transform.h"
#include "engine/ui/EngineUIBindings.h"
#include "lua/binding/Binding.h"

namespace qz {

void RegisterEngineUIBindings(BindingRegistry& registry) {
  registry.Class<engine::RectTransform, engine::Transform>("Engine.RectTransform")
      .Method("SetSizeWithCurrentAnchors", &engine::RectTransform::SetSizeWithCurrentAnchors)
      .Property("anchoredPosition", [](const engine::RectTransform& t) { return t.anchoredPosition(); },
                [](engine::RectTransform& t, engine::Vector2 v) { t.set_anchoredPosition(v); })
      .Property("sizeDelta", [](const engine::RectTransform& t) { return t.sizeDelta(); },
                [](engine::RectTransform& t, engine::Vector2 v) { t.set_sizeDelta(v); })
      .Property("anchorMin", [](const engine::RectTransform& t) { return t.anchorMin(); },
                [](engine::RectTransform& t, engine::Vector2 v) { t.set_anchorMin(v); })
      .Property("anchorMax", [](const engine::RectTransform& t) { return t.anchorMax(); },
                [](engine::RectTransform& t, engine::Vector2 v) { t.set_anchorMax(v); })
      .Property("pivot", [](const engine::RectTransform& t) { return t.pivot(); },
                [](engine::RectTransform& t, engine::Vector2 v) { t.set_pivot(v); })
      .Property("rect", [](const engine::RectTransform& t) { return t.rect(); });
  RegisterGraphicBindings(registry);
  RegisterTextBindings(registry);
  RegisterCanvasBindings(registry);
  RegisterLayoutBindings(registry);
  RegisterSelectableBindings(registry);
  RegisterParticleSystemBindings(registry);
}

}  // namespace qz
