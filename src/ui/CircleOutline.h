#pragma once

#include "ui/ModifiedShadow.h"

namespace qz {

// Copies of the graphic beneath it on circleCount rings out to the effect
// distance: firstSample offsets on the first ring, sampleIncrement more on
// each further one; odd rings start half a step round.
class CircleOutline : public ModifiedShadow {
 public:
  // More vertices than this (with all copies) leave the outline out.
  static constexpr double kMaxVertices = 4 * 1024 * 1024;

  int circleCount() const { return m_circleCount; }
  void set_circleCount(int count);  // at least 1
  int firstSample() const { return m_firstSample; }
  void set_firstSample(int count);  // at least 2
  int sampleIncrement() const { return m_sampleIncrement; }
  void set_sampleIncrement(int count);  // at least 1

 protected:
  void ModifyVertices(std::vector<engine::ui::UIVertex>& verts) override;

 private:
  int m_circleCount = 2;
  int m_firstSample = 4;
  int m_sampleIncrement = 2;
};

}  // namespace qz
