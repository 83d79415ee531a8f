#pragma once

#include "engine/Math.h"

namespace engine::ui {
class RawImage;
}

namespace qz {

// Sizes the widget's rectangle to the part of its texture that its UV
// rectangle shows (nothing without a texture or a layout rectangle).
void SetNativeSize(engine::ui::RawImage& widget);
void SetAnchoredPosition(engine::ui::RawImage& widget, engine::Vector2 position);

}  // namespace qz
