#pragma once

#include <cstdint>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

// The root of a UI tree, drawn over the screen. A root canvas sizes its
// rectangle to the screen divided by its scale factor (its scaler's, else 1)
// and scales it back up, so that its children are laid out in reference
// units and its meshes come out in screen pixels. Canvases are drawn in
// ascending sortOrder, ties in hierarchy order.
class Canvas : public Behaviour {
 public:
  int sortOrder() const { return sortOrder_; }
  void set_sortOrder(int order) { sortOrder_ = order; }
  float scaleFactor() const { return scaleFactor_; }
  // Pixels of a sprite per canvas unit at scale 1 (sliced borders use it).
  float referencePixelsPerUnit() const { return referencePixelsPerUnit_; }
  void set_referencePixelsPerUnit(float ppu) { referencePixelsPerUnit_ = ppu; }
  // A canvas with no active canvas above it.
  bool isRootCanvas() const;

  // Fits the rectangle to the screen; true when anything changed.
  bool FitToScreen(int screenWidth, int screenHeight);

  void OnEnable() override;
  void OnDisable() override;

 private:
  int sortOrder_ = 0;
  float scaleFactor_ = 1;
  float referencePixelsPerUnit_ = 100;
};

// Scales a canvas with the screen: constant pixel size (a fixed factor), or
// from a reference resolution, matching the width (0), the height (1) or a
// logarithmic blend between them.
class CanvasScaler : public Behaviour {
 public:
  enum class ScaleMode { ConstantPixelSize = 0, ScaleWithScreenSize = 1 };
  ScaleMode uiScaleMode = ScaleMode::ScaleWithScreenSize;
  float scaleFactor = 1;  // for ConstantPixelSize
  Vector2 referenceResolution{1280, 720};
  float matchWidthOrHeight = 0;

  float ComputeScaleFactor(int screenWidth, int screenHeight) const;
};

// Alpha, interactivity and ray-cast blocking for a subtree; multiplied down
// the tree unless a group ignores its parents.
class CanvasGroup : public Behaviour, public ICanvasRaycastFilter {
 public:
  float alpha() const { return alpha_; }
  void set_alpha(float alpha);
  bool interactable() const { return interactable_; }
  void set_interactable(bool interactable) {
    if (interactable != interactable_) ++interactableVersion_;
    interactable_ = interactable;
  }
  // Changes whenever a group's interactivity may have changed.
  static std::uint64_t interactableVersion() { return interactableVersion_; }
  void OnEnable() override { ++interactableVersion_; }
  void OnDisable() override { ++interactableVersion_; }
  bool blocksRaycasts() const { return blocksRaycasts_; }
  void set_blocksRaycasts(bool blocks) { blocksRaycasts_ = blocks; }
  bool ignoreParentGroups() const { return ignoreParentGroups_; }
  void set_ignoreParentGroups(bool ignore) {
    if (ignore != ignoreParentGroups_) ++interactableVersion_;
    ignoreParentGroups_ = ignore;
  }

  bool IsRaycastLocationValid(Vector2) const override { return blocksRaycasts_; }

  // The product of the alphas of the groups on target and above it.
  static float AlphaAt(const GameObject& target);
  // Whether the groups on target and above it allow interaction.
  static bool InteractableAt(const GameObject& target);

 private:
  float alpha_ = 1;
  bool interactable_ = true;
  bool blocksRaycasts_ = true;
  bool ignoreParentGroups_ = false;
  static inline std::uint64_t interactableVersion_ = 0;
};

}  // namespace engine::ui
