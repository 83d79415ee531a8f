/*
 * Builds a round outline from rings of offset copies. The setters keep the counts at their lower
 * bounds and mark the graphic dirty; ModifyVertices then works out the full copy count, gives up
 * if it is too large, and otherwise chains the copies ring by ring through Blocks.
 */
#include "ui/CircleOutline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>

#include "engine/Debug.h"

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
  // In 64 bits: templates come from content, and the counts have no upper bound.
  std::int64_t total = ((static_cast<std::int64_t>(c) - 1) * k + 2 * static_cast<std::int64_t>(f)) * c / 2;
  // The defaults c = 2, f = 4, k = 2 give total = (2 + 8) * 2 / 2 = 10, the 4 + 6 samples of both
  // rings. The extra 1 stands for the graphic itself.
  if (static_cast<double>(verts.size()) * static_cast<double>(total + 1) > kMaxVertices) {
    engine::Debug::LogError("CircleOutline: " + std::to_string(total) + " copies of " + std::to_string(verts.size()) +
                            " vertices are more than a mesh may hold; the outline is left out");
    // verts is still untouched here, so the graphic is drawn without its outline.
    return;
  }
  verts.reserve(verts.size() * static_cast<std::size_t>(total + 1));
  engine::Vector2 d = effectDistance();
  float rx = d.x / static_cast<float>(c), ry = d.y / static_cast<float>(c);
  Blocks blocks(*this, verts);
  int samples = f;
  for (int ring = 1; ring <= c; ++ring, samples += k) {
    double step = 2 * std::numbers::pi / samples;
    // Ring 1 with 4 samples has a step of 90 degrees and starts at 45; ring 2 starts at 0.
    double angle = ring % 2 == 1 ? step / 2 : 0;
    for (int s = 0; s < samples; ++s, angle += step)
      blocks.Apply(rx * static_cast<float>(ring) * static_cast<float>(std::cos(angle)),
                   ry * static_cast<float>(ring) * static_cast<float>(std::sin(angle)));
  }
}

}  // namespace qz
