#pragma once

#include <algorithm>
#include <vector>

namespace qz {

// A curve through keys (time, value), straight between them and flat
// beyond the first and the last; without keys it gives 0.
class AnimationCurve {
 public:
  struct Key {
    float time = 0;
    float value = 0;
  };

  static AnimationCurve Linear() { return AnimationCurve({{0, 0}, {1, 1}}); }

  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Key> keys) : keys_(std::move(keys)) {
    std::stable_sort(keys_.begin(), keys_.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
  }

  const std::vector<Key>& keys() const { return keys_; }

  float Evaluate(float time) const {
    if (keys_.empty()) return 0;
    if (time <= keys_.front().time) return keys_.front().value;
    if (time >= keys_.back().time) return keys_.back().value;
    auto next = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Key& k) { return t < k.time; });
    const Key& after = *next;
    const Key& before = *(next - 1);
    float span = after.time - before.time;
    float share = span > 0 ? (time - before.time) / span : 1;
    return before.value + (after.value - before.value) * share;
  }

 private:
  std::vector<Key> keys_;
};

}  // namespace qz
