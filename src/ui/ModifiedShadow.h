#pragma once

#include <vector>

#include "engine/ui/Shadow.h"

namespace qz {

// The base of the outline effects: the engine's shadow whose vertex step
// each outline replaces (its own does nothing). The mesh is rewritten as a
// triangle list through a reused list.
class ModifiedShadow : public engine::ui::Shadow {
 public:
  void ModifyMesh(engine::ui::VertexHelper& vh) override;

 protected:
  void ModifyVertices(std::vector<engine::ui::UIVertex>& verts) override;
  // Applies shadow blocks one after another, each to the block of copies the
  // previous one appended, starting with the graphic's own n vertices.
  class Blocks {
   public:
    Blocks(ModifiedShadow& effect, std::vector<engine::ui::UIVertex>& verts)
        : effect_(effect), verts_(verts), end_(static_cast<int>(verts.size())) {}
    void Apply(float x, float y);

   private:
    ModifiedShadow& effect_;
    std::vector<engine::ui::UIVertex>& verts_;
    int start_ = 0, end_;
  };
};

}  // namespace qz
