#pragma once

namespace engine::ui {

// Registers the widget types "Text", "Image", "RawImage" and "Slider" for
// scene templates. Their template properties:
//   all graphics: "color" [r, g, b, a], "raycastTarget" bool
//   Text: "text", "fontSize"
//   RawImage: "uvRect" [x, y, width, height]
//   Slider: "minValue", "maxValue", "wholeNumbers", "value"
// Safe to call more than once.
void RegisterWidgetTypes();

}  // namespace engine::ui
