/*
 * Computes scrolling in the view's own space and applies it as the content's anchored position in
 * its parent's units. Dragging, the wheel, normalized positions and the LateUpdate step each take
 * a Geometry from Measure, convert steps between the two spaces, and end in
 * SetContentAnchoredPosition, which locks disabled axes and notifies the listeners. OnBeginDrag
 * must succeed before OnDrag does anything, as it records the two start points. With inertia on,
 * LateUpdate samples the velocity during a drag and spends it on coasting or springing back
 * afterwards.
 */
#include "engine/ui/ScrollRect.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/UIGeometry.h"

namespace engine::ui {
namespace {

GameObject* ObjectOf(RectTransform* rect) { return rect ? rect->gameObject() : nullptr; }

RectTransform* RectOf(const Ref<GameObject>& ref) {
  GameObject* object = ref.get();
  return object ? object->rectTransform() : nullptr;
}

// A canvas-space map seen from view's own space.
bool InView(const UIPlacement& viewPlaced, const UIAffine& map, UIAffine& inView) {
  // Three points fix an affine map: its origin and the tips of its two axes. They are gathered in
  // locals before inView is written, so a caller may pass the same object as map and inView, as
  // PlaceInView does.
  Vector2 origin, ex, ey;
  if (!viewPlaced.toCanvas.Invert(map.origin, origin) || !viewPlaced.toCanvas.Invert(map.origin + map.ex, ex) ||
      !viewPlaced.toCanvas.Invert(map.origin + map.ey, ey))
    return false;
  inView = {origin, ex - origin, ey - origin};
  return true;
}

// Where content lies in view's own space (relative to view's pivot), and the
// map of its parent's space (where its anchored position lives) into view's:
// composed down from the view when the content lies below it, the usual case,
// else through the canvas and back. False when the view's map cannot be
// inverted.
bool PlaceInView(const RectTransform& view, Rect viewRect, const RectTransform& inner, UIPlacement& placed,
                 UIAffine& parentInView) {
  // The path is stored from the content upwards. A content nested too deep for the array is not an
  // error; it takes the route through the canvas.
  constexpr std::size_t kMaxDepth = 16;
  std::array<const Transform*, kMaxDepth> path{};
  std::size_t depth = 0;
  for (const Transform* at = &inner; at != &view && at != nullptr && depth < kMaxDepth; at = at->parent())
    path[depth++] = at;
  // A depth of 0 means the content is the view itself. Otherwise the last stored step must hang
  // directly below the view, which tells a walk that reached the view from one that ran out of
  // parents.
  if (depth < kMaxDepth && (depth == 0 || path[depth - 1]->parent() == &view)) {
    placed = {viewRect, {}};
    parentInView = {};
    while (depth > 0) {
      // With one step left, placed still describes the content's parent. For view, middle, content
      // the path is {content, middle}: middle is placed at depth 2, its map is kept at depth 1,
      // then the content is placed.
      if (depth == 1) parentInView = placed.toCanvas;
      placed = PlaceChild(placed, *path[--depth]);
    }
    return true;
  }
  UIPlacement viewPlaced = PlacementOf(view);
  placed = PlacementOf(inner);
  UIAffine parentMap = inner.parent() ? PlacementOf(*inner.parent()).toCanvas : UIAffine{};
  return InView(viewPlaced, placed.toCanvas, placed.toCanvas) && InView(viewPlaced, parentMap, parentInView);
}

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

bool Unscaled(const UIAffine& map) { return map.ex == Vector2{1, 0} && map.ey == Vector2{0, 1}; }

// A step in view units as a step of the content's anchored position (in its
// parent's units), and back; the usual content, a child of the view, needs
// neither.
Vector2 ToParentUnits(const UIAffine& contentParent, Vector2 step) {
  if (Unscaled(contentParent)) return step;
  Vector2 local;
  // Converting origin + step cancels the map's translation, so only its scale and rotation act on
  // the step. A map that cannot be inverted returns the step unchanged.
  return contentParent.Invert(contentParent.origin + step, local) ? local : step;
}
Vector2 ToViewUnits(const UIAffine& contentParent, Vector2 step) {
  return Unscaled(contentParent) ? step : contentParent.Linear(step);
}

// How far an elastic drag actually moves for a pull of overStretching past the edge.
float RubberDelta(float overStretching, float viewSize) {
  if (viewSize <= 0) return 0;
  // The result grows with the pull but stays below viewSize. With a view of 100, a pull of 100
  // gives (1 - 1 / 1.55) * 100, about 35.5; the sign follows the pull.
  return (1 - 1 / (std::abs(overStretching) * 0.55f / viewSize + 1)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

// A critically damped spring towards target (Game Programming Gems 4, 1.10).
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
  // The lower bound keeps the division below finite when the smoothing time is 0.
  smoothTime = std::max(0.0001f, smoothTime);
  float omega = 2 / smoothTime;
  float x = omega * dt;
  float decay = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
  float change = current - target;
  float temp = (velocity + omega * change) * dt;
  velocity = (velocity - omega * temp) * decay;
  float output = target + (change + temp) * decay;
  // True when the step reached the far side of the target. The value is then cut to the target,
  // which makes the velocity 0 and prevents swinging around it.
  if ((target - current > 0) == (output > target)) {
    output = target;
    velocity = (output - target) / dt;
  }
  return output;
}

}  // namespace

RectTransform* ScrollRect::content() const { return RectOf(content_); }
void ScrollRect::set_content(RectTransform* content) { content_ = ObjectOf(content); }
RectTransform* ScrollRect::viewport() const {
  if (RectTransform* set = RectOf(viewport_)) return set;
  return gameObject() ? gameObject()->rectTransform() : nullptr;
}
void ScrollRect::set_viewport(RectTransform* viewport) { viewport_ = ObjectOf(viewport); }

ScrollRect::Geometry ScrollRect::Measure() const {
  RectTransform* view = viewport();
  if (view == nullptr) return {};
  RectTransform* inner = content();
  if (inner == nullptr) {
    Rect r = view->rect();
    return {{{r.xMin(), r.yMin()}, {r.xMax(), r.yMax()}}, {}};
  }
  return Measure(*view, *inner);
}

ScrollRect::Geometry ScrollRect::Measure(const RectTransform& view, const RectTransform& inner) const {
  Geometry geometry;
  Rect v = view.rect();
  geometry.view = {{v.xMin(), v.yMin()}, {v.xMax(), v.yMax()}};
  UIPlacement placed;
  // On failure the view's bounds are still filled in and placed stays false, which keeps
  // SetContentAnchoredPosition from deriving new bounds from this geometry.
  if (!PlaceInView(view, v, inner, placed, geometry.contentParent)) return geometry;
  geometry.placed = true;
  Rect r = placed.rect;
  Bounds& bounds = geometry.content;
  // The bounds start inside out, so the first corner sets both ends. All four corners are needed
  // because a rotated content can have any of them outermost.
  bounds = {{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()},
            {std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest()}};
  for (Vector2 corner : {Vector2{r.xMin(), r.yMin()}, Vector2{r.xMax(), r.yMax()}, Vector2{r.xMin(), r.yMax()},
                         Vector2{r.xMax(), r.yMin()}}) {
    Vector2 local = placed.toCanvas.Apply(corner);
    bounds.min = {std::min(bounds.min.x, local.x), std::min(bounds.min.y, local.y)};
    bounds.max = {std::max(bounds.max.x, local.x), std::max(bounds.max.y, local.y)};
  }
  // A content smaller than the view is placed by its pivot.
  Vector2 pivot = inner.pivot();
  for (int axis : {0, 1}) {
    // Widens the bounds to the view's size, so that later steps see nothing hidden on this axis.
    // For a view 100 high and a content 40 high with pivot y 1, missing is 60: min drops by 60 and
    // max stays, which keeps the content at the top.
    float missing = Get(geometry.view.size(), axis) - Get(bounds.size(), axis);
    if (missing <= 0) continue;
    Put(bounds.min, axis, Get(bounds.min, axis) - missing * Get(pivot, axis));
    Put(bounds.max, axis, Get(bounds.max, axis) + missing * (1 - Get(pivot, axis)));
  }
  return geometry;
}

Vector2 ScrollRect::CalculateOffset(const Geometry& geometry, Vector2 delta) const {
  Vector2 offset{};
  if (movementType == MovementType::Unrestricted) return offset;
  const Bounds &view = geometry.view, &bounds = geometry.content;
  for (int axis : {0, 1}) {
    if (!(axis == 0 ? horizontal : vertical)) continue;
    // Finds the correction, in view units, that closes a gap left after moving by delta. For a
    // view of 0..100 and a content of -50..150, a delta of 60 puts min at 10, so the offset is
    // -10. Measure makes placed content at least as large as the view, so the two edges do not
    // compete.
    float min = Get(bounds.min, axis) + Get(delta, axis), max = Get(bounds.max, axis) + Get(delta, axis);
    if (min > Get(view.min, axis))
      Put(offset, axis, Get(view.min, axis) - min);
    else if (max < Get(view.max, axis))
      Put(offset, axis, Get(view.max, axis) - max);
  }
  return offset;
}

void ScrollRect::SetContentAnchoredPosition(RectTransform& inner, Vector2 position) {
  SetContentAnchoredPosition(inner, viewport(), position);
}

void ScrollRect::SetContentAnchoredPosition(RectTransform& inner, RectTransform* view, Vector2 position,
                                            const Geometry* before) {
  Vector2 current = inner.anchoredPosition();
  // A locked axis keeps its present coordinate, so the comparison below also ends moves that were
  // only along that axis, without calling listeners.
  if (!horizontal) position.x = current.x;
  if (!vertical) position.y = current.y;
  if (position == current) return;
  inner.set_anchoredPosition(position);
  // Equal when there are no listeners or when those present have all been cleared during a run;
  // measuring would then be wasted.
  if (onValueChanged_.size() == cleared_) return;
  Geometry moved;
  if (before != nullptr && before->placed) {
    // Moving the content moves its bounds by the same step seen from the view.
    moved = *before;
    // Uses the step left after the axis locks, not the one asked for. before must have been
    // measured before this move, or the step would be counted twice.
    Vector2 step = before->contentParent.Linear(position - current);
    moved.content = {moved.content.min + step, moved.content.max + step};
  } else if (view != nullptr) {
    moved = Measure(*view, inner);
  }
  NotifyValueChanged({NormalizedPosition(moved, 0), NormalizedPosition(moved, 1)});
}

void ScrollRect::NotifyValueChanged(Vector2 normalized) {
  // Listeners added meanwhile hear the next change; a clear meanwhile takes
  // effect for the next change and drops them once no run is left.
  ++notifying_;
  // Both ends are fixed before the loop: first passes over listeners already cleared by an outer
  // run, and count leaves out those added during this one. A listener that moves the content
  // enters here again, hence a counter and not a flag.
  const std::size_t first = cleared_, count = onValueChanged_.size();
  for (std::size_t i = first; i < count; ++i) {
    ValueChanged& listener = onValueChanged_[i];
    FrameLoop::Guarded([&] { listener(normalized); }, "scroll view listener");
  }
  // Only the outermost run erases, since erasing earlier would shift the listeners under a loop
  // still using their indices. If three are cleared and one is added meanwhile, the first three go
  // and the new one stays.
  if (--notifying_ == 0 && cleared_ > 0) {
    onValueChanged_.erase(onValueChanged_.begin(), onValueChanged_.begin() + static_cast<std::ptrdiff_t>(cleared_));
    cleared_ = 0;
  }
}

void ScrollRect::RemoveAllValueChangedListeners() {
  if (notifying_ > 0) {
    // Clearing the deque now would destroy the function that is being called, so the present
    // listeners are only marked.
    cleared_ = onValueChanged_.size();
  } else {
    onValueChanged_.clear();
  }
}

float ScrollRect::NormalizedPosition(const Geometry& geometry, int axis) {
  const Bounds &view = geometry.view, &bounds = geometry.content;
  float hidden = Get(bounds.size(), axis) - Get(view.size(), axis);
  // With nothing hidden there is no range to divide by, so the answer is one of the two ends.
  if (hidden <= 0) return Get(view.min, axis) > Get(bounds.min, axis) ? 1.0f : 0.0f;
  // For a view of 0..100 and a content of -50..150, 100 units are hidden and the result is 50 /
  // 100 = 0.5. It is not clamped: a content pulled to start at 20 gives -0.2 for the same sizes.
  return (Get(view.min, axis) - Get(bounds.min, axis)) / hidden;
}

float ScrollRect::NormalizedPosition(int axis) const { return NormalizedPosition(Measure(), axis); }

void ScrollRect::SetNormalizedPosition(float value, int axis) {
  RectTransform* inner = content();
  if (inner == nullptr) return;
  velocity_ = {};
  RectTransform* view = viewport();
  if (view == nullptr) return;
  Geometry geometry = Measure(*view, *inner);
  float hidden = Get(geometry.content.size(), axis) - Get(geometry.view.size(), axis);
  // Solves NormalizedPosition for the content's lower edge: with view min 0, 100 units hidden and
  // a value of 0.25, the edge belongs at -25. From -50 that is a shift of 25.
  float wantedMin = Get(geometry.view.min, axis) - value * hidden;
  Vector2 shift{};
  Put(shift, axis, wantedMin - Get(geometry.content.min, axis));
  Vector2 position = inner->anchoredPosition() + ToParentUnits(geometry.contentParent, shift);
  bool keepH = horizontal, keepV = vertical;
  horizontal = vertical = true;  // setting a position by hand works on either axis
  SetContentAnchoredPosition(*inner, view, position, &geometry);
  horizontal = keepH;
  vertical = keepV;
  // Cleared a second time because a listener called by the move can have set a velocity.
  velocity_ = {};
}

void ScrollRect::set_normalizedPosition(Vector2 position) {
  // Each axis is a move of its own, measured afresh, so a change on both calls the listeners
  // twice, first with the old vertical position.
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
  // The cursor is kept in view space and the content in its parent's units; OnDrag relies on both
  // having been taken together. If the cursor cannot be converted, no new drag starts.
  if (!LocalCursor(data->position, pointerStart_)) return;
  contentStart_ = content()->anchoredPosition();
  dragging_ = true;
}

void ScrollRect::OnDrag(const PointerData& data) {
  RectTransform* inner = content();
  if (!dragging_ || !data || inner == nullptr) return;
  Vector2 cursor;
  if (!LocalCursor(data->position, cursor)) return;
  Geometry geometry = Measure();
  const UIAffine& units = geometry.contentParent;
  // Works from the start of the drag and not from the last event, so neither rounding nor earlier
  // edge corrections add up.
  Vector2 position = contentStart_ + ToParentUnits(units, cursor - pointerStart_);
  Vector2 offset = CalculateOffset(geometry, ToViewUnits(units, position - inner->anchoredPosition()));
  position = position + ToParentUnits(units, offset);
  if (movementType == MovementType::Elastic) {
    // The offset has already put the content back at the edge; subtracting rubber lets part of the
    // pull through again. In a view of 100, a pull 20 too far has offset -20 and rubber about
    // -9.9, so the content ends about 9.9 past the edge.
    Vector2 rubber{offset.x != 0 ? RubberDelta(offset.x, geometry.view.size().x) : 0.0f,
                   offset.y != 0 ? RubberDelta(offset.y, geometry.view.size().y) : 0.0f};
    position = position - ToParentUnits(units, rubber);
  }
  SetContentAnchoredPosition(*inner, position);
}

void ScrollRect::OnEndDrag(const PointerData& data) {
  // Releasing another button leaves the drag running, while a call without data ends it.
  if (data && data->button != InputButton::Left) return;
  dragging_ = false;
}

void ScrollRect::OnScroll(const PointerData& data) {
  RectTransform* inner = content();
  if (!data || !isActiveAndEnabled() || inner == nullptr) return;
  Vector2 delta = data->scrollDelta;
  // A wheel on one axis scrolls the one axis there is.
  if (vertical && !horizontal && std::abs(delta.x) > std::abs(delta.y)) delta.y = delta.x;
  if (horizontal && !vertical && std::abs(delta.y) > std::abs(delta.x)) delta.x = delta.y;
  // Scrolling up shows what lies above: the content moves down.
  Geometry geometry = Measure();
  const UIAffine& units = geometry.contentParent;
  Vector2 current = inner->anchoredPosition();
  Vector2 position = current + ToParentUnits(units, {delta.x * scrollSensitivity, -(delta.y * scrollSensitivity)});
  // Elastic is held to the edges here just like Clamped, so a wheel step does not stretch past
  // them.
  if (movementType != MovementType::Unrestricted)
    position = position + ToParentUnits(units, CalculateOffset(geometry, ToViewUnits(units, position - current)));
  SetContentAnchoredPosition(*inner, position);
}

void ScrollRect::LateUpdate() {
  RectTransform* inner = content();
  if (inner == nullptr) return;
  float dt = static_cast<float>(Time::unscaledDeltaTime());
  // The drag velocity below divides by dt, so a frame without elapsed time has to stop here.
  if (dt <= 0) return;
  Geometry geometry = Measure();
  const UIAffine& units = geometry.contentParent;
  // The way back inside, in view units and in the content's own.
  Vector2 offset = CalculateOffset(geometry, {});
  Vector2 back = ToParentUnits(units, offset);
  if (!dragging_ && (!(offset == Vector2{}) || !(velocity_ == Vector2{}))) {
    Vector2 position = inner->anchoredPosition();
    for (int axis : {0, 1}) {
      float speed = Get(velocity_, axis);
      if (movementType == MovementType::Elastic && Get(offset, axis) != 0) {
        // The spring aims at the nearest position without a gap, and speed is passed by reference
        // so that it carries over to the next frame.
        Put(position, axis, SmoothDamp(Get(position, axis), Get(position, axis) + Get(back, axis), speed, elasticity, dt));
        if (std::abs(speed) < 1) speed = 0;
      } else if (inertia) {
        // Raising the rate to dt makes the slowing independent of the frame rate. At 0.135, a
        // speed of 1000 is about 819 after 0.1 seconds and 135 after a full second, however the
        // time is split.
        speed *= std::pow(decelerationRate, dt);
        if (std::abs(speed) < 1) speed = 0;
        Put(position, axis, Get(position, axis) + speed * dt);
      } else {
        speed = 0;
      }
      Put(velocity_, axis, speed);
    }
    // Coasting may have carried the content past an edge in this step, so the new position is
    // corrected before it is applied.
    if (movementType == MovementType::Clamped)
      position = position +
                 ToParentUnits(units, CalculateOffset(geometry, ToViewUnits(units, position - inner->anchoredPosition())));
    SetContentAnchoredPosition(*inner, position);
  }
  if (dragging_ && inertia) {
    Vector2 moved = (inner->anchoredPosition() - previousPosition_) * (1 / dt);
    // Smooths the speed over several frames, so one jerky frame does not decide the throw: a frame
    // of 0.02 seconds counts for a fifth, one of 0.1 or longer replaces the old value.
    float blend = std::min(1.0f, dt * 10);
    velocity_ = velocity_ + (moved - velocity_) * blend;
  }
  // Recorded outside a drag too, so the first sample of a new drag does not measure from where the
  // previous one ended.
  previousPosition_ = inner->anchoredPosition();
}

void ScrollRect::OnDisable() {
  // Dropped so that a drag cut off by disabling does not go on when the component is enabled
  // again.
  dragging_ = false;
  velocity_ = {};
}

}  // namespace engine::ui
