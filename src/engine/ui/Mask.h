#pragma once

#include "engine/Component.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

// Clips its children to the shape of the graphic on its object, through the
// stencil: the graphic is drawn into the stencil (and shown only when
// showMaskGraphic), children are drawn where it covers, and rays outside it
// pass through.
class Mask : public Behaviour, public ICanvasRaycastFilter {
 public:
  bool showMaskGraphic() const { return showMaskGraphic_; }
  void set_showMaskGraphic(bool show);
  Graphic* graphic() const;
  // Active, with an active graphic to mask by.
  bool MaskEnabled() const;
  bool IsRaycastLocationValid(Vector2 screenPoint) const override;

 private:
  bool showMaskGraphic_ = true;
};

// Clips its children to its rectangle (a scissor rectangle; no stencil).
// Graphics wholly outside are not drawn; rays outside pass through.
class RectMask2D : public Behaviour, public ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 screenPoint) const override;
  // The rectangle in canvas space.
  Rect canvasRect() const;
};

}  // namespace engine::ui
