#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/UIGeometry.h"

namespace engine::ui {
namespace {

std::weak_ptr<GameObject> WeakObject(RectTransform* rect) {
  if (rect == nullptr || rect->gameObject() == nullptr) return {};
  return std::static_pointer_cast<GameObject>(rect->gameObject()->shared_from_this());
}

RectTransform* RectOf(const std::weak_ptr<GameObject>& weak) {
  auto object = weak.lock();
  return object && !object->destroyed() ? object->rectTransform() : nullptr;
}

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// How far an elastic drag actually moves for a pull of overStretching past the edge.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards target (Game Programming Gems 4, 1.10).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  if ((target - current > 0) == (output > target)) {
    output = target;
    velocity = (output - target) / dt;
  }
  return output;
}

}  // namespace

RectTransform* ScrollRect::content() const { return RectOf(content_); }
void ScrollRect::set_content(RectTransform* content) { content_ = WeakObject(content); }
RectTransform* ScrollRect::viewport() const {
  if (RectTransform* set = RectOf(viewport_)) return set;
  return gameObject() ? gameObject()->rectTransform() : nullptr;
}
void ScrollRect::set_viewport(RectTransform* viewport) { viewport_ = WeakObject(viewport); }

ScrollRect::Bounds ScrollRect::ViewBounds() const {
  RectTransform* view = viewport();
  if (view == nullptr) return {};
  Rect r = view->rect();
  return {{r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}};
}

ScrollRect::Bounds ScrollRect::ContentBounds() const {
  RectTransform* inner = content();
  RectTransform* view = viewport();
  if (inner == nullptr || view == nullptr) return {};
  UIPlacement viewPlaced = PlacementOf(*view);
  UIPlacement contentPlaced = PlacementOf(*inner);
  Rect r = contentPlaced.rect;
  Bounds bounds{{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
                {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}};
  for (Vector2 corner : {Vector2{r.xMin(), r.yMin()}, Vector2{r.xMax(), r.yMax()}, Vector2{r.xMin(), r.yMax()},
                         Vector2{r.xMax(), r.yMin()}}) {
    Vector2 local;
    if (!viewPlaced.toCanvas.Invert(contentPlaced.toCanvas.Apply(corner), local)) return {};
    bounds.min = {std::min(bounds.min.x, local.x), std::min(bounds.min.y, local.y)};
    bounds.max = {std::max(bounds.max.x, local.x), std::max(bounds.max.y, local.y)};
  }
  // A content smaller than the view is placed by its pivot.
  Bounds viewBounds = ViewBounds();
  Vector2 pivot = inner->pivot();
  for (int axis : {0, 1}) {
    float missing = Get(viewBounds.size(), axis) - Get(bounds.size(), axis);
    if (missing <= 0) continue;
    Put(bounds.min, axis, Get(bounds.min, axis) - missing * Get(pivot, axis));
    Put(bounds.max, axis, Get(bounds.max, axis) + missing * (1 - Get(pivot, axis)));
  }
  return bounds;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
  Vector2 offset{};
  if (movementType == MovementType::Unrestricted) return offset;
  Bounds view = ViewBounds(), bounds = ContentBounds();
  for (int axis : {0, 1}) {
    if (!(axis == 0 ? horizontal : vertical)) continue;
    float min = Get(bounds.min, axis) + Get(delta, axis), max = Get(bounds.max, axis) + Get(delta, axis);
    if (min > Get(view.min, axis))
      Put(offset, axis, Get(view.min, axis) - min);
    else if (max < Get(view.max, axis))
      Put(offset, axis, Get(view.max, axis) - max);
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
  RectTransform* inner = content();
  if (inner == nullptr) return;
  Vector2 current = inner->anchoredPosition();
  if (!horizontal) position.x = current.x;
  if (!vertical) position.y = current.y;
  if (position == current) return;
  inner->set_anchoredPosition(position);
  Vector2 normalized = normalizedPosition();
  auto listeners = onValueChanged_;
  for (auto& listener : listeners) FrameLoop::Guarded([&] { listener(normalized); }, "scroll view listener");
}

float ScrollRect::NormalizedPosition(int axis) const {
  Bounds view = ViewBounds(), bounds = ContentBounds();
  float hidden = Get(bounds.size(), axis) - Get(view.size(), axis);
  if (hidden <= 0) return Get(view.min, axis) > Get(bounds.min, axis) ? 1.0f : 0.0f;
  return (Get(view.min, axis) - Get(bounds.min, axis)) / hidden;
}

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* inner = content();
  if (inner == nullptr) return;
  Bounds view = ViewBounds(), bounds = ContentBounds();
  float hidden = Get(bounds.size(), axis) - Get(view.size(), axis);
  float wantedMin = Get(view.min, axis) - value * hidden;
  Vector2 position = inner->anchoredPosition();
  Put(position, axis, Get(position, axis) + wantedMin - Get(bounds.min, axis));
  bool keepH = horizontal, keepV = vertical;
  horizontal = vertical = true;  // setting a position by hand works on either axis
  SetContentAnchoredPosition(position);
  horizontal = keepH;
  vertical = keepV;
  velocity_ = {};
}

void ScrollRect::set_normalizedPosition(Vector2 position) {
  SetNormalizedPosition(position.x, 0);
  SetNormalizedPosition(position.y, 1);
}

bool ScrollRect::LocalCursor(Vector2 screen, Vector2& local) const {
  RectTransform* view = viewport();
  return view != nullptr && PlacementOf(*view).toCanvas.Invert(screen, local);
}

void ScrollRect::OnInitializePotentialDrag(const PointerData& data) {
  if (data && data->button == InputButton::Left) velocity_ = {};
}

void ScrollRect::OnBeginDrag(const PointerData& data) {
  if (!data || data->button != InputButton::Left || !isActiveAndEnabled() || content() == nullptr) return;
  if (!LocalCursor(data->position, pointerStart_)) return;
  contentStart_ = content()->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(const PointerData& data) {
  if (!dragging_ || !data || content() == nullptr) return;
  Vector2 cursor;
  if (!LocalCursor(data->position, cursor)) return;
  Vector2 position = contentStart_ + (cursor - pointerStart_);
  Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
  position = position + offset;
  if (movementType == MovementType::Elastic) {
    Bounds view = ViewBounds();
    if (offset.x != 0) position.x -= RubberDelta(offset.x, view.size().x);
    if (offset.y != 0) position.y -= RubberDelta(offset.y, view.size().y);
  }
  SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(const PointerData& data) {
  if (data && data->button != InputButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnScroll(const PointerData& data) {
  if (!data || !isActiveAndEnabled() || content() == nullptr) return;
  Vector2 delta = data->scrollDelta;
  // A wheel on one axis scrolls the one axis there is.
  if (vertical && !horizontal && std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
  if (horizontal && !vertical && std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
  // Scrolling up shows what lies above: the content moves down.
  Vector2 position = content()->anchoredPosition();
  position = {position.x + delta.x * scrollSensitivity, position.y - delta.y * scrollSensitivity};
  if (movementType != MovementType::Unrestricted)
    position = position + CalculateOffset(position - content()->anchoredPosition());
  SetContentAnchoredPosition(position);
}

void ScrollRect::LateUpdate() {
  RectTransform* inner = content();
  if (inner == nullptr) return;
  float dt = static_cast<float>(Time::unscaledDeltaTime());
  if (dt <= 0) return;
  Vector2 offset = CalculateOffset({});
  if (!dragging_ && (!(offset == Vector2{}) || !(velocity_ == Vector2{}))) {
    Vector2 position = inner->anchoredPosition();
    for (int axis : {0, 1}) {
      float speed = Get(velocity_, axis);
      if (movementType == MovementType::Elastic && Get(offset, axis) != 0) {
        Put(position, axis, SmoothDamp(Get(position, axis), Get(position, axis) + Get(offset, axis), speed, elasticity, dt));
        if (std::abs(speed) < 1) speed = 0;
      } else if (inertia) {
        speed *= std::pow(decelerationRate, dt);
        if (std::abs(speed) < 1) speed = 0;
        Put(position, axis, Get(position, axis) + speed * dt);
      } else {
        speed = 0;
      }
      Put(velocity_, axis, speed);
    }
    if (movementType == MovementType::Clamped) position = position + CalculateOffset(position - inner->anchoredPosition());
    SetContentAnchoredPosition(position);
  }
  if (dragging_ && inertia) {
    Vector2 moved = (inner->anchoredPosition() - previousPosition_) * (1 / dt);
    float blend = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + (moved - velocity_) * blend;
  }
  previousPosition_ = inner->anchoredPosition();
}

void ScrollRect::OnDisable() {
  dragging_ = false;
  velocity_ = {};
}

}  // namespace engine::ui
