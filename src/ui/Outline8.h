#pragma once

#include "ui/ModifiedShadow.h"

namespace qz {

// Eight copies of the graphic beneath it, one towards each of the eight
// directions (dx·i, dy·j) for i, j in -1..1 but (0, 0).
class Outline8 : public ModifiedShadow {
 protected:
  void ModifyVertices(std::vector<engine::ui::UIVertex>& verts) override;
};

}  // namespace qz
