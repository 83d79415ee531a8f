#include "ui/CircleOutline.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qz {

void CircleOutline::set_circleCount(int count) {
  m_circleCount = std::max(1, count);
  SetGraphicDirty();
}

void CircleOutline::set_firstSample(int count) {
  m_firstSample = std::max(2, count);
  SetGraphicDirty();
}

void CircleOutline::set_sampleIncrement(int count) {
  m_sampleIncrement = std::max(1, count);
  SetGraphicDirty();
}

void CircleOutline::ModifyVertices(std::vector<engine::ui::UIVertex>& verts) {
  int c = m_circleCount, f = m_firstSample, k = m_sampleIncrement;
  int total = ((c - 1) * k + 2 * f) * c / 2;
  verts.reserve(verts.size() * static_cast<std::size_t>(total + 1));
  engine::Vector2 d = effectDistance();
  float rx = d.x / static_cast<float>(c), ry = d.y / static_cast<float>(c);
  Blocks blocks(*this, verts);
  int samples = f;
  for (int ring = 1; ring <= c; ++ring, samples += k) {
    double step = 2 * std::numbers::pi / samples;
    double angle = ring % 2 == 1 ? step / 2 : 0;
    for (int s = 0; s < samples; ++s, angle += step)
      blocks.Apply(rx * static_cast<float>(ring) * static_cast<float>(std::cos(angle)),
                   ry * static_cast<float>(ring) * static_cast<float>(std::sin(angle)));
  }
}

}  // namespace qz
