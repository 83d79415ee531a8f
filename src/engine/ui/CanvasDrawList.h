#pragma once

#include "engine/render/DrawList.h"

namespace engine::ui {

// The frame's draws for the renderer: every active root canvas in ascending
// sortOrder (ties in hierarchy order), each graphic in hierarchy order with
// its texture, material and canvas-group alpha; rectangular masks become
// scissor rectangles (graphics wholly outside one are left out) and stencil
// masks WriteMask / TestEqual / EraseMask commands. Meshes are the ones the
// last CanvasUpdateRegistry::PerformUpdate built; the list points into them
// and is valid until the next update.
class CanvasDrawList {
 public:
  static render::DrawList Build();
};

}  // namespace engine::ui
