#pragma once

#include "engine/Math.h"
#include "engine/ui/BaseMeshEffect.h"
#include "ui/AnimationCurve.h"

namespace qz::UiEffect {

// A mesh effect that multiplies a graphic's vertex colours by a vertical
// (bottom to top), a horizontal (left to right) gradient or both, blended
// along curve; each vertex keeps its own alpha.
class GradientColor : public engine::ui::BaseMeshEffect {
 public:
  enum class DIRECTION { Vertical = 0, Horizontal = 1, Both = 2 };

  DIRECTION direction = DIRECTION::Both;
  engine::Color colorTop{1, 1, 1, 1};
  engine::Color colorBottom{0, 0, 0, 1};
  engine::Color colorLeft{1, 0, 0, 1};
  engine::Color colorRight{0, 0, 1, 1};
  AnimationCurve curve = AnimationCurve::Linear();

  void ModifyMesh(engine::ui::VertexHelper& vh) override;
  // Builds the graphic's mesh again with the current settings.
  void Refresh() { SetGraphicDirty(); }

  // Registers "GradientColor" for scene templates (direction, the four
  // colours, curve as [[time, value], ...]).
  static void RegisterComponentType();
};

}  // namespace qz::UiEffect
