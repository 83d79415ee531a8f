/*
 * Applies one axis's fit mode by asking LayoutUtility for the minimum or preferred size and
 * resizing the rectangle to it.
 */
#include "engine/ui/ContentSizeFitter.h"

#include "engine/GameObject.h"
#include "engine/ui/LayoutUtility.h"

namespace engine::ui {

void ContentSizeFitter::Fit(int axis) {
  FitMode mode = axis == 0 ? horizontalFit : verticalFit;
  RectTransform* rect = gameObject()->rectTransform();
  // An unconstrained axis keeps whatever size it has.
  if (mode == FitMode::Unconstrained || rect == nullptr) return;
  float size = mode == FitMode::MinSize ? LayoutUtility::GetMinSize(*rect, axis)
                                        : LayoutUtility::GetPreferredSize(*rect, axis);
  rect->SetSizeWithCurrentAnchors(axis, size);
}

}  // namespace engine::ui
