/*
 * Reserves room for nine blocks, the graphic's own and eight copies, then chains the copies
 * through Blocks.
 */
#include "ui/Outline8.h"

namespace qz {

void Outline8::ModifyVertices(std::vector<engine::ui::UIVertex>& verts) {
  verts.reserve(verts.size() * 9);
  engine::Vector2 d = effectDistance();
  Blocks blocks(*this, verts);
  for (int i = -1; i <= 1; ++i)
    for (int j = -1; j <= 1; ++j)
      if (i != 0 || j != 0) blocks.Apply(d.x * static_cast<float>(i), d.y * static_cast<float>(j));
}

}  // namespace qz
