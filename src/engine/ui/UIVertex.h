#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace engine::ui {

// One vertex of a UI mesh: a position in the canvas's space (pixels of the
// screen the canvas is drawn to, origin at the bottom left), a colour and two
// texture coordinates (uv1 is free for effects and special shaders).
struct UIVertex {
  Vector3 position;
  Color32 color{255, 255, 255, 255};
  Vector2 uv0;
  Vector2 uv1;
  friend bool operator==(const UIVertex&, const UIVertex&) = default;
};

// A built UI mesh: vertices plus triangle indices into them.
struct UIMesh {
  std::vector<UIVertex> vertices;
  std::vector<std::uint32_t> indices;
  void Clear() {
    vertices.clear();
    indices.clear();
  }
  bool empty() const { return indices.empty(); }
};

}  // namespace engine::ui
