#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/Ref.h"
#include "engine/ui/EventHandlers.h"
#include "engine/ui/UIGeometry.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

namespace engine::ui {

// Moves a content rectangle inside a viewport by dragging and scrolling.
// Unrestricted lets it go anywhere; Elastic lets a drag pull it past the
// edges (with growing resistance) and springs it back in elasticity seconds;
// Clamped keeps it inside. Released with speed, it keeps moving (inertia),
// slowing by decelerationRate per second, and stops below 1 unit per second.
// Every change of the content's position calls the value-changed listeners
// with normalizedPosition (0 at the left / bottom end, 1 at the right / top).
// The physics steps in LateUpdate on unscaled time.
class ScrollRect : public Behaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };
  using ValueChanged = std::function<void(Vector2)>;

  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1;

  RectTransform* content() const;
  void set_content(RectTransform* content);
  // The viewport: the one set, else this object's rectangle.
  RectTransform* viewport() const;
  void set_viewport(RectTransform* viewport);
  Vector2 velocity() const { return velocity_; }
  void set_velocity(Vector2 velocity) { velocity_ = velocity; }
  void StopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
  void set_normalizedPosition(Vector2 position);
  float horizontalNormalizedPosition() const { return NormalizedPosition(0); }
  void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
  float verticalNormalizedPosition() const { return NormalizedPosition(1); }
  void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

  void AddValueChangedListener(ValueChanged listener) { onValueChanged_.push_back(std::move(listener)); }
  void RemoveAllValueChangedListeners();

  void OnInitializePotentialDrag(const PointerData& data) override;
  void OnBeginDrag(const PointerData& data) override;
  void OnDrag(const PointerData& data) override;
  void OnEndDrag(const PointerData& data) override;
  void OnScroll(const PointerData& data) override;
  void LateUpdate() override;
  void OnDisable() override;

 private:
  struct Bounds {
    Vector2 min, max;
    Vector2 size() const { return max - min; }
  };
  // The view's rectangle and the content's bounds in the view's space: what
  // every position computation starts from, measured once per operation.
  struct Geometry {
    Bounds view, content;
    UIAffine contentParent;  // the content's parent space in the view's
    bool placed = false;      // the content's bounds could be worked out
  };
  Geometry Measure(const RectTransform& view, const RectTransform& inner) const;
  Geometry Measure() const;
  Vector2 CalculateOffset(const Geometry& geometry, Vector2 delta) const;
  void SetContentAnchoredPosition(RectTransform& inner, Vector2 position);
  // before: the geometry before the move, when the caller has it.
  void SetContentAnchoredPosition(RectTransform& inner, RectTransform* view, Vector2 position,
                                  const Geometry* before = nullptr);
  float NormalizedPosition(int axis) const;
  static float NormalizedPosition(const Geometry& geometry, int axis);
  void SetNormalizedPosition(float value, int axis);
  bool LocalCursor(Vector2 screen, Vector2& local) const;
  void NotifyValueChanged(Vector2 normalized);

  Ref<GameObject> content_, viewport_;
  Vector2 velocity_{};
  bool dragging_ = false;
  Vector2 pointerStart_{}, contentStart_{}, previousPosition_{};
  // A deque, so that listeners added while the listeners run leave the
  // running ones in place; a clear during the run drops them after it.
  std::deque<ValueChanged> onValueChanged_;
  int notifying_ = 0;
  std::size_t cleared_ = 0;  // listeners at the front dropped by a clear during the run
};

}  // namespace engine::ui
