// Canvases, canvas groups and the event system for scripts.
#include "engine/ui/Canvas.h"
#include "engine/ui/EngineUIBindings.h"
#include "engine/ui/EventSystem.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

using namespace engine::ui;

// Publishes the canvas classes to scripts in two steps: the registry describes their members, and
// ComponentTypes then maps the same name strings to the component types. The two sets of names
// must stay in step. A Property given only a getter, such as scaleFactor on Canvas, has no setter
// for scripts to use.
void RegisterCanvasBindings(BindingRegistry& registry) {
  registry.Class<Canvas, engine::Behaviour>("Engine.Canvas")
      .Property("sortOrder", &Canvas::sortOrder, &Canvas::set_sortOrder)
      .Property("scaleFactor", &Canvas::scaleFactor)
      .Property("isRootCanvas", &Canvas::isRootCanvas);
  registry.Class<CanvasScaler, engine::Behaviour>("Engine.UI.CanvasScaler")
      .Field("scaleFactor", &CanvasScaler::scaleFactor, Access::ReadWrite)
      .Field("matchWidthOrHeight", &CanvasScaler::matchWidthOrHeight, Access::ReadWrite);
  // The group's values go through setters, whereas CanvasScaler's are bound directly as fields, so
  // no setter code runs when a script writes those.
  registry.Class<CanvasGroup, engine::Behaviour>("Engine.CanvasGroup")
      .Property("alpha", &CanvasGroup::alpha, &CanvasGroup::set_alpha)
      .Property("interactable", &CanvasGroup::interactable, &CanvasGroup::set_interactable)
      .Property("blocksRaycasts", &CanvasGroup::blocksRaycasts, &CanvasGroup::set_blocksRaycasts)
      .Property("ignoreParentGroups", &CanvasGroup::ignoreParentGroups, &CanvasGroup::set_ignoreParentGroups);
  // Exposes only static members, and is not registered as a component type below.
  registry.Class<EventSystem>("Engine.EventSystems.EventSystem")
      .StaticProperty("currentSelectedGameObject", [] { return EventSystem::currentSelectedGameObject(); })
      .StaticProperty("pixelDragThreshold", [] { return EventSystem::pixelDragThreshold; },
                      [](int pixels) { EventSystem::pixelDragThreshold = pixels; })
      .Method("SetSelectedGameObject", [](engine::GameObject* selected) { EventSystem::SetSelectedGameObject(selected); });
  ComponentTypes::Register<Canvas>("Engine.Canvas");
  ComponentTypes::Register<CanvasScaler>("Engine.UI.CanvasScaler");
  ComponentTypes::Register<CanvasGroup>("Engine.CanvasGroup");
}

}  // namespace qz
