#pragma once

namespace qz {

// Registers the game's UI components for scene templates: UIController,
// UIEvent, UIEventDrag, UISlider, UIDropdown, UIInputField, SizeFitter and
// GradientColor (see docs/scripting.md). Safe to call more than once.
void RegisterUIComponentTypes();

}  // namespace qz
