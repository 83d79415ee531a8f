#pragma once

#include <functional>
#include <utility>

#include "engine/tween/Tween.h"
#include "engine/tween/TweenValue.h"

namespace engine::tween {

// A tween of one value, read through a getter when it first plays and written
// through a setter at every step.
template <class T>
class Tweener final : public Tween {
 public:
  using Getter = std::function<T()>;
  using Setter = std::function<void(const T&)>;

  Tweener(Getter getter, Setter setter, T endValue, float duration)
      : Tween(duration), getter_(std::move(getter)), setter_(std::move(setter)), end_(endValue) {}

  // Plays from endValue back to the value the target has when it starts.
  Tweener& From() {
    from_ = true;
    return *this;
  }
  Tweener& SetSnapping(bool snapping) {
    snapping_ = snapping;
    return *this;
  }
  const T& startValue() const { return start_; }
  const T& endValue() const { return end_; }

 protected:
  void Startup() override {
    start_ = getter_();
    if (relative()) end_ = Add(start_, end_);
    if (from_) std::swap(start_, end_);
  }
  void Render(float eased, int loop, float) override {
    float along = loopType() == LoopType::Incremental ? eased + static_cast<float>(loop) : eased;
    T value = Lerp(start_, end_, along);
    setter_(snapping_ ? Snap(value) : value);
  }

 private:
  Getter getter_;
  Setter setter_;
  T start_{};
  T end_;
  bool from_ = false;
  bool snapping_ = false;
};

// A tween whose steps are given as functions: shakes, jumps, rotations.
class ActionTween final : public Tween {
 public:
  using StartupFn = std::function<void()>;
  // eased: the eased position; raw: the loop's linear position in [0, 1].
  using RenderFn = std::function<void(float eased, float raw, int loop)>;
  ActionTween(float duration, StartupFn startup, RenderFn render)
      : Tween(duration), startup_(std::move(startup)), render_(std::move(render)) {}

 protected:
  void Startup() override {
    if (startup_) startup_();
  }
  void Render(float eased, int loop, float loopTime) override {
    float raw = loopDuration() > 0 ? loopTime / loopDuration() : 1.0f;
    render_(eased, raw, loop);
  }

 private:
  StartupFn startup_;
  RenderFn render_;
};

}  // namespace engine::tween
