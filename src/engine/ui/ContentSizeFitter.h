#pragma once

#include "engine/Component.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {

// Sizes its own rectangle to the minimum or preferred size that the layout
// elements on its object report, per axis (keeping the anchors).
class ContentSizeFitter : public Behaviour, public ILayoutSelfController, public ILayoutWatch {
 public:
  enum class FitMode { Unconstrained = 0, MinSize = 1, PreferredSize = 2 };
  FitMode horizontalFit = FitMode::Unconstrained;
  FitMode verticalFit = FitMode::Unconstrained;

  void SetLayoutHorizontal() override { Fit(0); }
  void SetLayoutVertical() override { Fit(1); }
  // Asks for a layout pass (Lua's SetLayoutDirty).
  void SetLayoutDirty() { CanvasUpdateRegistry::MarkLayoutDirty(); }

  bool LayoutChanged() const override { return horizontalFit != appliedH_ || verticalFit != appliedV_; }
  void LayoutDone() override {
    appliedH_ = horizontalFit;
    appliedV_ = verticalFit;
  }
  void OnEnable() override { CanvasUpdateRegistry::MarkLayoutDirty(); }
  void OnDisable() override { CanvasUpdateRegistry::MarkLayoutDirty(); }

 private:
  void Fit(int axis);
  FitMode appliedH_ = FitMode::Unconstrained, appliedV_ = FitMode::Unconstrained;
};

}  // namespace engine::ui
