/*
 * Ties the component names used in scene templates to code that adds the component to an object:
 * eight classes register themselves, and three small ones are registered here with lambdas.
 */
#include "ui/UIComponentTypes.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "ui/DynamicFontChecker.h"
#include "ui/FPSDisplay.h"
#include "ui/GradientColor.h"
#include "ui/SizeFitter.h"
#include "ui/UIAnimationEvent.h"
#include "ui/UIController.h"
#include "ui/UIDropdown.h"
#include "ui/UIEvent.h"
#include "ui/UIEventDrag.h"
#include "ui/UIInputField.h"
#include "ui/UISlider.h"

namespace qz {

void RegisterUIComponentTypes() {
  UIController::RegisterComponentType();
  UIEvent::RegisterComponentType();
  UIEventDrag::RegisterComponentType();
  UISlider::RegisterComponentType();
  UIDropdown::RegisterComponentType();
  UIInputField::RegisterComponentType();
  SizeFitter::RegisterComponentType();
  UiEffect::GradientColor::RegisterComponentType();
  // The properties argument is unnamed because this component takes nothing from the template;
  // AnimateCallLua does nothing until a callback has been set.
  engine::ComponentRegistry::Register("UIAnimationEvent", [](engine::GameObject& object, const nlohmann::json&) {
    object.AddComponent<UIAnimationEvent>();
  });
  engine::ComponentRegistry::Register("DynamicFontChecker", [](engine::GameObject& object, const nlohmann::json&) {
    object.AddComponent<DynamicFontChecker>();
  });
  engine::ComponentRegistry::Register("FPSDisplay", [](engine::GameObject& object, const nlohmann::json& properties) {
    // 60 is the fallback handed to IntProperty for a template without a target.
    object.AddComponent<FPSDisplay>()->target = engine::ComponentRegistry::IntProperty(properties, "target", 60);
  });
}

}  // namespace qz
