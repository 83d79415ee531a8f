/*
 * Adds offset, recoloured copies of a mesh behind it. ModifyMesh unpacks the mesh into a triangle
 * list, lets the virtual ModifyVertices extend it and writes it back. Both effects build on
 * ApplyShadow, and the setters mark the graphic dirty so that the mesh is built again.
 */
#include "engine/ui/Shadow.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/Graphic.h"

namespace engine::ui {

void Shadow::set_effectColor(Color color) {
  effectColor_ = color;
  SetGraphicDirty();
}

void Shadow::set_effectDistance(Vector2 distance) {
  effectDistance_ = distance;
  SetGraphicDirty();
}

void Shadow::set_useGraphicAlpha(bool use) {
  useGraphicAlpha_ = use;
  SetGraphicDirty();
}

void Shadow::ModifyMesh(VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<UIVertex> verts;
  vh.GetUIVertexStream(verts);
  ModifyVertices(verts);
  vh.Clear();
  vh.AddUIVertexTriangleStream(verts);
}

void Shadow::ModifyVertices(std::vector<UIVertex>& verts) {
  ApplyShadow(verts, effectColor_, 0, static_cast<int>(verts.size()), effectDistance_.x, effectDistance_.y);
}

void Shadow::ApplyShadow(std::vector<UIVertex>& verts, Color color, int start, int end, float x, float y) const {
  verts.reserve(verts.size() + static_cast<std::size_t>(std::max(0, end - start)));
  Color32 shadow = Graphic::ToColor32(color);
  for (int i = start; i < end; ++i) {
    auto index = static_cast<std::size_t>(i);
    verts.push_back(verts[index]);
    UIVertex& v = verts[index];
    v.position.x += x;
    v.position.y += y;
    Color32 c = shadow;
    // Alphas multiply on a 0 to 255 scale: 128 on 128 gives 64.
    if (useGraphicAlpha_) c.a = static_cast<unsigned char>(std::lround(c.a * v.color.a / 255.0));
    v.color = c;
  }
}

void Outline::ModifyVertices(std::vector<UIVertex>& verts) {
  Vector2 d = effectDistance();
  const float offsets[4][2] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
  int start = 0, end = static_cast<int>(verts.size());
  // Each pass shifts the copies the last one appended. Six vertices use blocks 0, 6, 12 and 18,
  // and the untouched originals end at 24 to 29.
  for (const auto& offset : offsets) {
    ApplyShadow(verts, effectColor(), start, end, offset[0], offset[1]);
    start = end;
    end = static_cast<int>(verts.size());
  }
}

}  // namespace engine::ui
