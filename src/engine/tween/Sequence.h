#pragma once

#include <vector>

#include "engine/tween/Tween.h"

namespace engine::tween {

// A timeline of tweens and callbacks. Append places a step after everything in
// the sequence, Join beside the last appended step, Prepend before everything,
// Insert at a given time. A step's own delay offsets it on the timeline; its
// start values are read when the timeline first reaches it. Steps are added
// before the sequence first plays; a tween belongs to at most one sequence.
class Sequence final : public Tween {
 public:
  Sequence();

  Sequence& Append(const TweenPtr& tween);
  Sequence& Join(const TweenPtr& tween);
  Sequence& Prepend(const TweenPtr& tween);
  Sequence& Insert(float atPosition, const TweenPtr& tween);
  Sequence& AppendInterval(float seconds);
  Sequence& PrependInterval(float seconds);
  Sequence& AppendCallback(Callback callback);
  Sequence& PrependCallback(Callback callback);
  Sequence& InsertCallback(float atPosition, Callback callback);

  int StepCount() const { return static_cast<int>(steps_.size()); }
  // Where a step starts on the timeline (tests and tools).
  float StepStart(int index) const;

 protected:
  void Render(float eased, int loop, float loopTime) override;
  void OnLoopRestart() override;

 private:
  struct Step {
    TweenPtr tween;
    Callback callback;
    double start = 0;
    double length = 0;
    bool started = false;
  };
  static double LengthOf(const TweenPtr& tween);
  bool CanAdd(const TweenPtr& tween) const;
  void Place(Step step);
  void ShiftAll(double by);
  void RenderStep(Step& step, double localTime);

  std::vector<Step> steps_;
  double lastAppendStart_ = 0;
  double lastTime_ = -1;
};

}  // namespace engine::tween
