/*
 * Keeps a number within a range and shows it through the anchors of two rectangles. Pointer input
 * becomes a share of the range in UpdateDrag and arrow keys become a step in OnMove; both end in
 * Set, as script writes do. Set clamps, stores, redraws and then notifies, in that order, so
 * listeners see the finished state. The rectangles are held weakly, so a destroyed one simply
 * reads as null.
 */
#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "engine/GameObject.h"
#include "engine/ui/UIGeometry.h"

namespace engine::ui {
namespace {

std::weak_ptr<GameObject> WeakObject(RectTransform* rect) {
  if (rect == nullptr || rect->gameObject() == nullptr) return {};
  return std::static_pointer_cast<GameObject>(rect->gameObject()->shared_from_this());
}

// An object can be marked destroyed while others still hold it, so a successful lock is not
// enough.
RectTransform* RectOf(const std::weak_ptr<GameObject>& weak) {
  auto object = weak.lock();
  return object && !object->destroyed() ? object->rectTransform() : nullptr;
}

}  // namespace

float Slider::normalizedValue() const {
  // An empty range would divide by zero.
  if (maxValue_ == minValue_) return 0;
  return (value_ - minValue_) / (maxValue_ - minValue_);
}

void Slider::set_normalizedValue(float normalized) {
  set_value(minValue_ + (maxValue_ - minValue_) * std::clamp(normalized, 0.0f, 1.0f));
}

void Slider::SetRange(float minValue, float maxValue) {
  minValue_ = minValue;
  maxValue_ = maxValue;
  Set(value_, true);
  // Set returns early when the value stays the same, yet its place may have moved: 0.5 is halfway
  // in 0 to 1 but a quarter of 0 to 2.
  UpdateVisuals();
}

void Slider::set_wholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  Set(value_, true);
}

void Slider::set_direction(Direction direction) {
  direction_ = direction;
  UpdateVisuals();
}

RectTransform* Slider::fillRect() const { return RectOf(fill_); }
void Slider::set_fillRect(RectTransform* rect) {
  fill_ = WeakObject(rect);
  UpdateVisuals();
}
RectTransform* Slider::handleRect() const { return RectOf(handle_); }
void Slider::set_handleRect(RectTransform* rect) {
  handle_ = WeakObject(rect);
  UpdateVisuals();
}

float Slider::Clamp(float value) const {
  // std::clamp requires low <= high, and the bounds may be given in reverse.
  float clamped = std::clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  return wholeNumbers_ ? std::round(clamped) : clamped;
}

void Slider::Set(float value, bool notify) {
  float next = Clamp(value);
  if (next == value_) return;
  value_ = next;
  UpdateVisuals();
  if (!notify) return;
  auto listeners = onValueChanged_;  // a listener may add or remove listeners
  for (auto& listener : listeners) listener(value_);
}

void Slider::UpdateVisuals() {
  float n = normalizedValue();
  int a = axis();
  auto setAxis = [a](Vector2 v, float value) {
    if (a == 0) v.x = value; else v.y = value;
    return v;
  };
  if (RectTransform* fill = fillRect()) {
    Vector2 min = fill->anchorMin(), max = fill->anchorMax();
    // At n = 0.25 the fill spans 0 to 0.25, or 0.75 to 1 when reversed.
    min = setAxis(min, reverse() ? 1 - n : 0);
    max = setAxis(max, reverse() ? 1 : n);
    fill->set_anchorMin(min);
    fill->set_anchorMax(max);
  }
  if (RectTransform* handle = handleRect()) {
    float at = reverse() ? 1 - n : n;
    handle->set_anchorMin(setAxis(handle->anchorMin(), at));
    handle->set_anchorMax(setAxis(handle->anchorMax(), at));
  }
}

void Slider::UpdateDrag(const PointerData& data) {
  // The value follows the pointer across the area the handle (else the
  // fill, else the slider) moves in.
  RectTransform* area = nullptr;
  if (RectTransform* handle = handleRect()) area = dynamic_cast<RectTransform*>(handle->parent());
  if (area == nullptr)
    if (RectTransform* fill = fillRect()) area = dynamic_cast<RectTransform*>(fill->parent());
  if (area == nullptr) area = gameObject()->rectTransform();
  if (area == nullptr || !data) return;
  UIPlacement placed = PlacementOf(*area);
  Vector2 local;
  // A transform without an inverse, such as one scaled to zero, gives no local point, so the value
  // stays.
  if (!placed.toCanvas.Invert(data->position, local)) return;
  float size = axis() == 0 ? placed.rect.width : placed.rect.height;
  if (size <= 0) return;
  float n = ((axis() == 0 ? local.x - placed.rect.xMin() : local.y - placed.rect.yMin())) / size;
  // A pointer beyond the area gives a share below 0 or above 1, which set_normalizedValue clamps
  // to the ends.
  set_normalizedValue(reverse() ? 1 - n : n);
}

void Slider::OnPointerDown(const PointerData& data) {
  if (!IsInteractable() || (data && data->button != InputButton::Left)) return;
  Selectable::OnPointerDown(data);
  UpdateDrag(data);
}

void Slider::OnDrag(const PointerData& data) {
  if (!IsInteractable() || (data && data->button != InputButton::Left)) return;
  UpdateDrag(data);
}

void Slider::OnInitializePotentialDrag(const PointerData& data) {
  // Lets the handle follow at once, without waiting for the pointer to travel the drag threshold.
  if (data) data->useDragThreshold = false;
}

void Slider::OnMove(const AxisData& data) {
  if (!IsInteractable() || !data) return;
  float step = wholeNumbers_ ? 1 : (maxValue_ - minValue_) * 0.1f;
  int sign = 0;
  if (axis() == 0 && data->moveDir == MoveDirection::Right) sign = 1;
  if (axis() == 0 && data->moveDir == MoveDirection::Left) sign = -1;
  if (axis() == 1 && data->moveDir == MoveDirection::Up) sign = 1;
  if (axis() == 1 && data->moveDir == MoveDirection::Down) sign = -1;
  if (sign == 0) return;
  // Reversal flips the sign, so the Left key raises a right-to-left slider.
  set_value(value_ + static_cast<float>(reverse() ? -sign : sign) * step);
}

void Slider::OnEnable() {
  Selectable::OnEnable();
  UpdateVisuals();
}

}  // namespace engine::ui
