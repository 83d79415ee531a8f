/*
 * Works out where UI transforms land on the canvas by carrying a placement, a local rectangle and
 * a map to canvas space, from parent to child. PlacementOf climbs to the root and applies
 * PlaceChild on the way back down.
 */
#include "engine/ui/UIGeometry.h"

#include <algorithm>

namespace engine::ui {

Rect UIPlacement::CanvasBounds() const {
  Vector2 corners[4] = {toCanvas.Apply({rect.xMin(), rect.yMin()}), toCanvas.Apply({rect.xMin(), rect.yMax()}),
                        toCanvas.Apply({rect.xMax(), rect.yMax()}), toCanvas.Apply({rect.xMax(), rect.yMin()})};
  float minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
  // All four corners are compared, because rotation or a negative scale can make any of them the
  // extreme.
  for (const Vector2& c : corners) {
    minX = std::min(minX, c.x);
    maxX = std::max(maxX, c.x);
    minY = std::min(minY, c.y);
    maxY = std::max(maxY, c.y);
  }
  return {minX, minY, maxX - minX, maxY - minY};
}

LocalPlacement LocalPlacement::Of(const Transform& transform, const RectTransform* rect) {
  LocalPlacement local;
  // Without a rect only the position is filled in, and the anchor fields keep their defaults.
  if (rect != nullptr) {
    local.anchorMin = rect->anchorMin();
    local.anchorMax = rect->anchorMax();
    local.pivot = rect->pivot();
    local.anchoredPosition = rect->anchoredPosition();
    local.sizeDelta = rect->sizeDelta();
  } else {
    Vector3 position = transform.localPosition();
    local.position = {position.x, position.y};
  }
  Vector3 scale = transform.localScale();
  local.scale = {scale.x, scale.y};
  local.angle = transform.localEulerAngles().z;
  return local;
}

UIPlacement PlaceChild(const UIPlacement& parent, const Transform& child) {
  return PlaceChild(parent, child, child.asRectTransform());
}

UIPlacement PlaceChild(const UIPlacement& parent, const Transform& child, const RectTransform* rect) {
  UIPlacement placed;
  Vector2 position;
  if (rect != nullptr) {
    Rect pr = parent.rect;
    Vector2 aMin = rect->anchorMin(), aMax = rect->anchorMax(), pivot = rect->pivot(), size = rect->sizeDelta();
    float width = pr.width * (aMax.x - aMin.x) + size.x;
    float height = pr.height * (aMax.y - aMin.y) + size.y;
    // The pivot is the local origin. With a parent 200 wide at x 0, anchors 0 to 1, pivot 0.5 and
    // sizeDelta -20, the width is 180, x is -90 and the position 100, so the child spans 10 to
    // 190.
    placed.rect = {-pivot.x * width, -pivot.y * height, width, height};
    Vector2 anchored = rect->anchoredPosition();
    position = {pr.x + pr.width * aMin.x + width * pivot.x - size.x * pivot.x + anchored.x,
                pr.y + pr.height * aMin.y + height * pivot.y - size.y * pivot.y + anchored.y};
  } else {
    Vector3 local = child.localPosition();
    position = {local.x, local.y};
  }
  Vector3 scale = child.localScale();
  placed.toCanvas = parent.toCanvas.Then(position, child.localEulerAngles().z, {scale.x, scale.y});
  return placed;
}

UIPlacement PlacementOf(const Transform& transform) {
  // A root is placed against a default placement.
  UIPlacement parent;
  if (Transform* up = transform.parent()) parent = PlacementOf(*up);
  return PlaceChild(parent, transform);
}

}  // namespace engine::ui
