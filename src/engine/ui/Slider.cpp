#include "engine/ui/Slider.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

float Slider::normalizedValue() const {
  if (maxValue_ == minValue_) return 0;
  return (value_ - minValue_) / (maxValue_ - minValue_);
}

void Slider::SetRange(float minValue, float maxValue) {
  minValue_ = minValue;
  maxValue_ = maxValue;
  Set(value_, true);
}

void Slider::set_wholeNumbers(bool whole) {
  wholeNumbers_ = whole;
  Set(value_, true);
}

float Slider::Clamp(float value) const {
  float clamped = std::clamp(value, std::min(minValue_, maxValue_), std::max(minValue_, maxValue_));
  return wholeNumbers_ ? std::round(clamped) : clamped;
}

void Slider::Set(float value, bool notify) {
  float next = Clamp(value);
  if (next == value_) return;
  value_ = next;
  if (!notify) return;
  auto listeners = onValueChanged_;  // a listener may add or remove listeners
  for (auto& listener : listeners) listener(value_);
}

}  // namespace engine::ui
