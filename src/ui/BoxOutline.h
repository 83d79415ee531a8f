#pragma once

#include "ui/ModifiedShadow.h"

namespace qz {

// Copies of the graphic beneath it on a grid of (2h + 1) × (2v + 1) offsets
// spanning the effect distance, (0, 0) left out.
class BoxOutline : public ModifiedShadow {
 public:
  static constexpr int maxHalfSampleCount = 20;

  int halfSampleCountX() const { return m_halfSampleCountX; }
  void set_halfSampleCountX(int count);  // clamped to 1..20
  int halfSampleCountY() const { return m_halfSampleCountY; }
  void set_halfSampleCountY(int count);

 protected:
  void ModifyVertices(std::vector<engine::ui::UIVertex>& verts) override;

 private:
  int m_halfSampleCountX = 1;
  int m_halfSampleCountY = 1;
};

}  // namespace qz
