/*
 * Fits canvases to the screen, and works out alpha and interactivity by walking up the parents.
 * FitToScreen takes its scale from an enabled scaler on the same object and writes the rectangle
 * only if something differs. Both group walks skip disabled groups and stop after one that ignores
 * its parents. Switching a canvas on or off marks the layout dirty and invalidates the UI tree.
 */
#include "engine/ui/Canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/UITree.h"

namespace engine::ui {

bool Canvas::isRootCanvas() const {
  for (Transform* up = transform()->parent(); up != nullptr; up = up->parent())
    if (auto* above = up->gameObject()->GetComponent<Canvas>(); above && above->isActiveAndEnabled()) return false;
  return true;
}

bool Canvas::FitToScreen(int screenWidth, int screenHeight) {
  auto* scaler = gameObject()->GetComponent<CanvasScaler>();
  float scale = scaler && scaler->isActiveAndEnabled() ? scaler->ComputeScaleFactor(screenWidth, screenHeight) : 1.0f;
  // The negated comparison also catches NaN, and a scale of zero would break the divisions below.
  if (!(scale > 0) || !std::isfinite(scale)) scale = 1;
  RectTransform* rect = gameObject()->rectTransform();
  if (rect == nullptr) return false;
  // A 1920 pixel wide screen at scale 1.5 gives 1280 units.
  Vector2 size{screenWidth / scale, screenHeight / scale};
  bool changed = scale != scaleFactor_ || !(rect->sizeDelta() == size) || !(rect->anchorMin() == Vector2{0, 0}) ||
                 !(rect->anchorMax() == Vector2{0, 0}) || !(rect->pivot() == Vector2{0, 0}) ||
                 !(rect->anchoredPosition() == Vector2{0, 0}) || !(rect->localScale() == Vector3{scale, scale, 1});
  if (!changed) return false;
  scaleFactor_ = scale;
  rect->set_anchorMin({0, 0});
  rect->set_anchorMax({0, 0});
  rect->set_pivot({0, 0});
  rect->set_anchoredPosition({0, 0});
  rect->set_sizeDelta(size);
  rect->set_localScale({scale, scale, 1});
  return true;
}

void Canvas::OnEnable() {
  CanvasUpdateRegistry::Install();
  CanvasUpdateRegistry::MarkLayoutDirty();
  UITree::Invalidate();
}
void Canvas::OnDisable() {
  CanvasUpdateRegistry::MarkLayoutDirty();
  UITree::Invalidate();
}

float CanvasScaler::ComputeScaleFactor(int screenWidth, int screenHeight) const {
  if (uiScaleMode == ScaleMode::ConstantPixelSize) return scaleFactor;
  if (referenceResolution.x <= 0 || referenceResolution.y <= 0) return 1;
  float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
  float logWidth = std::log2(screenWidth / referenceResolution.x);
  float logHeight = std::log2(screenHeight / referenceResolution.y);
  // Blending logarithms treats doubling and halving alike. For a 1280x720 reference, a 2560x720
  // screen and a match of 0.5, the logarithms are 1 and 0, the blend is 0.5 and the factor about
  // 1.41.
  return std::exp2(logWidth + (logHeight - logWidth) * match);
}

void CanvasGroup::set_alpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }

float CanvasGroup::AlphaAt(const GameObject& target) {
  float alpha = 1;
  for (const Transform* t = target.transform(); t != nullptr; t = t->parent()) {
    auto* group = t->gameObject()->GetComponent<CanvasGroup>();
    if (group == nullptr || !group->isActiveAndEnabled()) continue;
    alpha *= group->alpha();
    // The break follows the multiplication, so the ignoring group's own alpha still counts.
    if (group->ignoreParentGroups()) break;
  }
  return alpha;
}

bool CanvasGroup::InteractableAt(const GameObject& target) {
  for (const Transform* t = target.transform(); t != nullptr; t = t->parent()) {
    auto* group = t->gameObject()->GetComponent<CanvasGroup>();
    if (group == nullptr || !group->isActiveAndEnabled()) continue;
    if (!group->interactable()) return false;
    if (group->ignoreParentGroups()) break;
  }
  return true;
}

}  // namespace engine::ui
