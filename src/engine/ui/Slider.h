#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/Selectable.h"

namespace engine {
class GameObject;
class RectTransform;
}  // namespace engine

namespace engine::ui {

// A value between minValue and maxValue shown as a bar. Writing value clamps
// it (and rounds it when wholeNumbers is set) and notifies the listeners when
// it changed. The fill rectangle spans its parent from the start edge to the
// value's place and the handle sits at that place (both through their
// anchors), along the direction; pressing or dragging in the slider sets the
// value under the pointer, and the arrow keys step it (a tenth of the range,
// or 1 with whole numbers).
class Slider : public Selectable,
               public IDragHandler,
               public IInitializePotentialDragHandler,
               public IMoveHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };
  using ValueChanged = std::function<void(float)>;

  float value() const { return value_; }
  void set_value(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float normalizedValue() const;
  void set_normalizedValue(float normalized);

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  // Changing a bound re-clamps the value.
  void SetRange(float minValue, float maxValue);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool whole);
  Direction direction() const { return direction_; }
  void set_direction(Direction direction);

  RectTransform* fillRect() const;
  void set_fillRect(RectTransform* rect);
  RectTransform* handleRect() const;
  void set_handleRect(RectTransform* rect);

  // onValueChanged: called with the new value after every change.
  void AddValueChangedListener(ValueChanged listener) { onValueChanged_.push_back(std::move(listener)); }
  void RemoveAllValueChangedListeners() { onValueChanged_.clear(); }

  void OnPointerDown(const PointerData& data) override;
  void OnDrag(const PointerData& data) override;
  void OnInitializePotentialDrag(const PointerData& data) override;
  void OnMove(const AxisData& data) override;
  void OnEnable() override;

 private:
  void Set(float value, bool notify);
  float Clamp(float value) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerData& data);
  int axis() const { return direction_ == Direction::LeftToRight || direction_ == Direction::RightToLeft ? 0 : 1; }
  bool reverse() const { return direction_ == Direction::RightToLeft || direction_ == Direction::TopToBottom; }

  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
  bool wholeNumbers_ = false;
  Direction direction_ = Direction::LeftToRight;
  std::weak_ptr<GameObject> fill_, handle_;
  std::vector<ValueChanged> onValueChanged_;
};

}  // namespace engine::ui
