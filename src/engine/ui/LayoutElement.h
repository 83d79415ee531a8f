/*
 * Keeps the size settings beside a copy of them from the last layout pass. Writing to settings
 * marks nothing dirty, so the difference between the two is what reveals a change. Enabling and
 * disabling alter no setting and therefore ask for a pass directly.
 */
#pragma once

#include "engine/Component.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {

// Sizes set by hand for the layout group above (negative: not set), or
// ignoreLayout to leave the object out of it.
class LayoutElement : public Behaviour, public ILayoutElement, public ILayoutIgnorer, public ILayoutWatch {
 public:
  struct Settings {
    bool ignoreLayout = false;
    float minWidth = -1, minHeight = -1;
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
    // Above the ILayoutElement default of 0, so a size set here beats one from an element that
    // keeps that default, even a larger one.
    int layoutPriority = 1;
    // Defaulted, so a field added to Settings joins the change check by itself.
    friend bool operator==(const Settings&, const Settings&) = default;
  };
  Settings settings;

  float minWidth() const override { return settings.minWidth; }
  float preferredWidth() const override { return settings.preferredWidth; }
  float flexibleWidth() const override { return settings.flexibleWidth; }
  float minHeight() const override { return settings.minHeight; }
  float preferredHeight() const override { return settings.preferredHeight; }
  float flexibleHeight() const override { return settings.flexibleHeight; }
  int layoutPriority() const override { return settings.layoutPriority; }
  bool ignoreLayout() const override { return settings.ignoreLayout; }

  void OnEnable() override { CanvasUpdateRegistry::MarkLayoutDirty(); }
  void OnDisable() override { CanvasUpdateRegistry::MarkLayoutDirty(); }
  bool LayoutChanged() const override { return !(settings == applied_); }
  void LayoutDone() override { applied_ = settings; }

 private:
  Settings applied_;
};

}  // namespace engine::ui
