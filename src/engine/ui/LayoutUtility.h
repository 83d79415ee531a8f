#pragma once

#include "engine/Transform.h"

namespace engine::ui {

// The sizes the enabled layout elements of an (active) object ask for: for each size the
// element with the highest priority that gives one (not negative) decides;
// the preferred size is never below the minimum.
class LayoutUtility {
 public:
  static float GetMinSize(const RectTransform& rect, int axis);
  static float GetPreferredSize(const RectTransform& rect, int axis);
  static float GetFlexibleSize(const RectTransform& rect, int axis);
  static float GetMinWidth(const RectTransform& rect) { return GetMinSize(rect, 0); }
  static float GetPreferredWidth(const RectTransform& rect) { return GetPreferredSize(rect, 0); }
  static float GetMinHeight(const RectTransform& rect) { return GetMinSize(rect, 1); }
  static float GetPreferredHeight(const RectTransform& rect) { return GetPreferredSize(rect, 1); }
  // Whether the object's layout elements say to leave it out of layout.
  static bool IgnoresLayout(const RectTransform& rect);
};

}  // namespace engine::ui
