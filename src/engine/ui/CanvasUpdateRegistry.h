#pragma once

#include <cstdint>
#include <vector>

namespace engine::ui {

class Graphic;

class Canvas;

// The UI's once-per-frame pass, run by the frame loop after LateUpdate and
// before the frame is drawn: root canvases are fitted to the screen, layout
// runs when anything marked it dirty (or a layout component's settings or a
// group's children changed), then every active graphic builds its mesh if it
// is dirty or was resized and maps it to the canvas. Nothing is rebuilt when
// nothing changed.
class CanvasUpdateRegistry {
 public:
  static void MarkLayoutDirty() { layoutDirty_ = true; }
  static bool layoutDirty() { return layoutDirty_; }
  static void PerformUpdate();
  // Active root canvases, ascending sortOrder, ties in hierarchy order.
  static std::vector<Canvas*> RootCanvases();
  // The active graphics that draw in the scene (drawnInScene) with no canvas
  // above them, in hierarchy order; PerformUpdate builds their meshes too.
  static std::vector<Graphic*> SceneGraphics();
  // How many times layout has run since the process started.
  static std::uint64_t layoutRebuildCount() { return layoutRebuildCount_; }
  // Hooks the frame's input (EventSystem::ProcessInput) and PerformUpdate
  // into the frame loop (once; later calls do nothing).
  static void Install();

 private:
  static inline bool layoutDirty_ = true;
  static inline std::uint64_t layoutRebuildCount_ = 0;
};

}  // namespace engine::ui
