/*
 * Answers ray tests and bounds queries for both kinds of mask from the object's placement, which
 * is asked for anew on each call.
 */
#include "engine/ui/Mask.h"

#include "engine/GameObject.h"

namespace engine::ui {

void Mask::set_showMaskGraphic(bool show) {
  showMaskGraphic_ = show;
  if (Graphic* own = graphic()) own->SetVerticesDirty();
}

Graphic* Mask::graphic() const { return gameObject() ? gameObject()->GetComponent<Graphic>() : nullptr; }

bool Mask::MaskEnabled() const {
  Graphic* own = graphic();
  return isActiveAndEnabled() && own != nullptr && own->isActiveAndEnabled();
}

bool Mask::IsRaycastLocationValid(Vector2 screenPoint) const {
  // A mask without an active graphic clips nothing, so it must not reject rays either.
  if (!MaskEnabled()) return true;
  return PlacementOf(*transform()).Contains(screenPoint);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint) const {
  return PlacementOf(*transform()).Contains(screenPoint);
}

Rect RectMask2D::canvasRect() const { return PlacementOf(*transform()).CanvasBounds(); }

}  // namespace engine::ui
