#pragma once

#include <cmath>
#include <numbers>

#include "engine/Math.h"
#include "engine/Transform.h"

namespace engine::ui {

// A 2D affine map from an object's local space to the canvas's space (screen
// pixels): origin plus x and y axes.
struct UIAffine {
  Vector2 origin{};
  Vector2 ex{1, 0};
  Vector2 ey{0, 1};
  Vector2 Apply(Vector2 p) const { return {origin.x + ex.x * p.x + ey.x * p.y, origin.y + ex.y * p.x + ey.y * p.y}; }
  // This map followed by a child's local placement (position, rotation about z, scale).
  UIAffine Then(Vector2 position, float degrees, Vector2 scale) const {
    float radians = degrees * std::numbers::pi_v<float> / 180.0f;
    float c = degrees == 0 ? 1.0f : std::cos(radians), s = degrees == 0 ? 0.0f : std::sin(radians);
    Vector2 localX{c * scale.x, s * scale.x}, localY{-s * scale.y, c * scale.y};
    return {Apply(position), Linear(localX), Linear(localY)};
  }
  Vector2 Linear(Vector2 v) const { return {ex.x * v.x + ey.x * v.y, ex.y * v.x + ey.y * v.y}; }
  // The inverse map applied to a canvas point; false when the map is singular.
  bool Invert(Vector2 p, Vector2& local) const {
    float det = ex.x * ey.y - ey.x * ex.y;
    if (det == 0) return false;
    Vector2 d = p - origin;
    local = {(d.x * ey.y - ey.x * d.y) / det, (ex.x * d.y - d.x * ex.y) / det};
    return true;
  }
  friend bool operator==(const UIAffine& a, const UIAffine& b) {
    return a.origin == b.origin && a.ex == b.ex && a.ey == b.ey;
  }
};

// Where one object sits: its local rectangle (relative to its pivot) and its
// map to canvas space.
struct UIPlacement {
  Rect rect;
  UIAffine toCanvas;
  // The axis-aligned bounds of the rectangle in canvas space.
  Rect CanvasBounds() const;
  bool Contains(Vector2 canvasPoint) const {
    Vector2 local;
    return toCanvas.Invert(canvasPoint, local) && local.x >= rect.xMin() && local.x <= rect.xMax() &&
           local.y >= rect.yMin() && local.y <= rect.yMax();
  }
};

// What a transform says of its own placement: equal values and an unmoved
// parent mean an unmoved object.
struct LocalPlacement {
  Vector2 anchorMin, anchorMax, pivot, anchoredPosition, sizeDelta, position, scale;
  float angle = 0;
  static LocalPlacement Of(const Transform& transform, const RectTransform* rect);
  friend bool operator==(const LocalPlacement&, const LocalPlacement&) = default;
};

// The placement of a child transform inside its parent's placement, computed
// from the parent's rectangle (the same rules as RectTransform, without
// walking up the hierarchy again).
UIPlacement PlaceChild(const UIPlacement& parent, const Transform& child);
// The same when the caller knows child's RectTransform (nullptr: a plain transform).
UIPlacement PlaceChild(const UIPlacement& parent, const Transform& child, const RectTransform* rect);
// The placement of any transform, walking up to the root.
UIPlacement PlacementOf(const Transform& transform);

}  // namespace engine::ui
