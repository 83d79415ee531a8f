#pragma once

#include <nlohmann/json.hpp>

namespace engine {
class GameObject;
}

namespace engine::ui {

class Slider;
class Dropdown;
class InputField;
class Text;
class Shadow;

// Registers the UI's component types for scene templates: Canvas,
// CanvasScaler, CanvasGroup, Image, RawImage, Text, Mask, RectMask2D,
// Shadow, Outline, LayoutElement, HorizontalLayoutGroup, VerticalLayoutGroup,
// GridLayoutGroup, ContentSizeFitter, Button, Toggle, ToggleGroup, Slider,
// Dropdown, InputField and ScrollRect, with their properties as
// docs/ui-templates.md lists them; and hooks the UI pass into the frame
// loop. Safe to call more than once.
void RegisterWidgetTypes();
// Applies the "Text" template properties (for components derived from it).
void ApplyTextTemplate(Text& text, GameObject& object, const nlohmann::json& properties);
// Applies the "Shadow" template properties (for components derived from it).
void ApplyShadowTemplate(Shadow& shadow, GameObject& object, const nlohmann::json& properties);
// Applies the "Slider" template properties (for components derived from it).
void ApplySliderTemplate(Slider& slider, GameObject& object, const nlohmann::json& properties);
void ApplyDropdownTemplate(Dropdown& dropdown, GameObject& object, const nlohmann::json& properties);
void ApplyInputFieldTemplate(InputField& field, GameObject& object, const nlohmann::json& properties);

}  // namespace engine::ui
