#include "ui/UIComponentTypes.h"

#include "ui/GradientColor.h"
#include "ui/SizeFitter.h"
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
}

}  // namespace qz
