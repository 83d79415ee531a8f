#pragma once

namespace qz {

// Registers the game's UI components for scene templates: UIController,
// UIEvent, UIEventDrag, UIAnimationEvent, UISlider, UIDropdown, UIInputField,
// SizeFitter, GradientColor, DynamicFontChecker and FPSDisplay (see
// docs/scripting.md). Safe to call more than once.
void RegisterUIComponentTypes();

}  // namespace qz
