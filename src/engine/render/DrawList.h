#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/UIVertex.h"

namespace engine {
class Texture2D;
class Material;
}  // namespace engine

namespace engine::render {

// A rectangle in whole pixels of the target, origin at the bottom left.
struct PixelRect {
  int x = 0, y = 0, width = 0, height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// What a stencil mask does to the draws that follow it. A mask graphic is
// drawn with WriteMask (it raises the stencil level inside its shape, without
// colour if showMaskGraphic is false); clipped graphics are drawn with
// TestEqual at the level of their innermost mask; the mask's end is drawn with
// EraseMask (its shape again, lowering the level).
enum class StencilOp : std::uint8_t { None, WriteMask, TestEqual, EraseMask };

// One graphic's part of a frame, in drawing order. The mesh is drawn exactly as
// given: the renderer does no layout of its own.
struct DrawCommand {
  const ui::UIMesh* mesh = nullptr;         // owned by the graphic; valid until the frame is drawn
  std::shared_ptr<Texture2D> texture;       // none: a white texture
  std::shared_ptr<Material> material;       // none: the default UI material
  float alpha = 1.0f;                       // canvas-group alpha, multiplied into the vertex colours
  std::optional<PixelRect> scissor;         // rectangular clipping
  StencilOp stencilOp = StencilOp::None;
  std::uint8_t stencilLevel = 0;            // the level TestEqual compares against / WriteMask writes
  bool writeColour = true;                  // false for a mask graphic that is not shown
  bool blend = true;                        // false: the fragments replace the target's pixels, alpha too
};

// One canvas's draws, and the order of canvases in a frame.
struct CanvasDraws {
  int sortOrder = 0;
  std::vector<DrawCommand> commands;
};

// Everything one frame draws: canvases in the order given (already sorted),
// over a background colour.
struct DrawList {
  Color clearColour{0, 0, 0, 1};
  std::vector<CanvasDraws> canvases;
};

}  // namespace engine::render
