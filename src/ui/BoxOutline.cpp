/*
 * Builds a box-shaped outline by stacking offset copies of the graphic. The setters clamp the
 * counts to at least 1, which also keeps the divisions in ModifyVertices defined, and mark the
 * graphic for a rebuild.
 */
#include "ui/BoxOutline.h"

#include <algorithm>

namespace qz {

void BoxOutline::set_halfSampleCountX(int count) {
  m_halfSampleCountX = std::clamp(count, 1, maxHalfSampleCount);
  SetGraphicDirty();
}

void BoxOutline::set_halfSampleCountY(int count) {
  m_halfSampleCountY = std::clamp(count, 1, maxHalfSampleCount);
  SetGraphicDirty();
}

void BoxOutline::ModifyVertices(std::vector<engine::ui::UIVertex>& verts) {
  int h = m_halfSampleCountX, v = m_halfSampleCountY;
  verts.reserve(verts.size() * static_cast<std::size_t>((2 * h + 1) * (2 * v + 1)));
  engine::Vector2 d = effectDistance();
  // With an effect distance of 6 and h = 3 the step is 2, giving x offsets -6, -4, ... 6.
  float sx = d.x / static_cast<float>(h), sy = d.y / static_cast<float>(v);
  Blocks blocks(*this, verts);
  for (int i = -h; i <= h; ++i)
    for (int j = -v; j <= v; ++j)
      if (i != 0 || j != 0) blocks.Apply(sx * static_cast<float>(i), sy * static_cast<float>(j));
}

}  // namespace qz
