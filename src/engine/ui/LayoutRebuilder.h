#pragma once

namespace engine {
class Transform;
class RectTransform;
}  // namespace engine

namespace engine::ui {

// Runs layout over a subtree: layout inputs bottom-up, then controllers
// top-down (an object's self controllers before its groups), the horizontal
// axis before the vertical one. Only active objects and enabled components
// take part.
class LayoutRebuilder {
 public:
  static void Rebuild(Transform& root);
  // Lays out rect's subtree at once instead of waiting for the frame's pass.
  static void ForceRebuildLayoutImmediate(RectTransform* rect);
  // Asks for a layout pass before the next mesh pass.
  static void MarkLayoutForRebuild(RectTransform* rect);
};

}  // namespace engine::ui
