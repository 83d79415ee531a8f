#pragma once

#include <vector>

#include "engine/Math.h"
#include "engine/ui/BaseMeshEffect.h"

namespace engine::ui {

// Draws a copy of the graphic's triangles beneath it, moved by
// effectDistance and painted in effectColor (its alpha multiplied by each
// vertex's when useGraphicAlpha).
class Shadow : public BaseMeshEffect {
 public:
  Color effectColor() const { return effectColor_; }
  void set_effectColor(Color color);
  Vector2 effectDistance() const { return effectDistance_; }
  void set_effectDistance(Vector2 distance);
  bool useGraphicAlpha() const { return useGraphicAlpha_; }
  void set_useGraphicAlpha(bool use);

  void ModifyMesh(VertexHelper& vh) override;

 protected:
  // For each vertex of [start, end): appends an unchanged copy at the end of
  // verts, then moves the vertex in place by (x, y) and gives it color.
  // Applied to block after block, the graphic's own vertices end up last.
  void ApplyShadow(std::vector<UIVertex>& verts, Color color, int start, int end, float x, float y) const;
  // The vertex step on the mesh as a triangle list.
  virtual void ModifyVertices(std::vector<UIVertex>& verts);

 private:
  Color effectColor_{0, 0, 0, 0.5f};
  Vector2 effectDistance_{1, -1};
  bool useGraphicAlpha_ = true;
};

// Four shadows, one towards each diagonal.
class Outline : public Shadow {
 protected:
  void ModifyVertices(std::vector<UIVertex>& verts) override;
};

}  // namespace engine::ui
