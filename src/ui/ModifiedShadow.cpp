/*
 * Runs the shared part of each outline: mesh out as triangles, the subclass's vertex step, mesh
 * back in.
 */
#include "ui/ModifiedShadow.h"

namespace qz {

void ModifiedShadow::ModifyMesh(engine::ui::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  static std::vector<engine::ui::UIVertex> pooled;  // main thread only, like every mesh build
  std::vector<engine::ui::UIVertex> verts;
  // Taking the static list's storage by swapping reuses its capacity between builds.
  verts.swap(pooled);
  verts.clear();
  vh.GetUIVertexStream(verts);
  ModifyVertices(verts);
  vh.Clear();
  vh.AddUIVertexTriangleStream(verts);
  verts.swap(pooled);
}

void ModifiedShadow::ModifyVertices(std::vector<engine::ui::UIVertex>& /*verts*/) {}

void ModifiedShadow::Blocks::Apply(float x, float y) {
  effect_.ApplyShadow(verts_, effect_.effectColor(), start_, end_, x, y);
  // From 6 vertices, the first Apply works on 0..6 and the next on 6..12.
  start_ = end_;
  end_ = static_cast<int>(verts_.size());
}

}  // namespace qz
