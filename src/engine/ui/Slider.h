#pragma once

#include <functional>
#include <vector>

#include "engine/Component.h"

namespace engine::ui {

// A value between minValue and maxValue shown as a bar. Writing value clamps
// it (and rounds it when wholeNumbers is set) and notifies the listeners when
// it changed.
class Slider : public Behaviour {
 public:
  using ValueChanged = std::function<void(float)>;

  float value() const { return value_; }
  void set_value(float value) { Set(value, true); }
  void SetValueWithoutNotify(float value) { Set(value, false); }
  float normalizedValue() const;

  float minValue() const { return minValue_; }
  float maxValue() const { return maxValue_; }
  // Changing a bound re-clamps the value.
  void SetRange(float minValue, float maxValue);
  bool wholeNumbers() const { return wholeNumbers_; }
  void set_wholeNumbers(bool whole);

  // onValueChanged: called with the new value after every change.
  void AddValueChangedListener(ValueChanged listener) { onValueChanged_.push_back(std::move(listener)); }
  void RemoveAllValueChangedListeners() { onValueChanged_.clear(); }

 private:
  void Set(float value, bool notify);
  float Clamp(float value) const;

  float minValue_ = 0;
  float maxValue_ = 1;
  float value_ = 0;
  bool wholeNumbers_ = false;
  std::vector<ValueChanged> onValueChanged_;
};

}  // namespace engine::ui
