/*
 * Plays tweens and callbacks along one shared timeline. The adding methods check a step with
 * CanAdd, compute its start and store it through Place, which also stretches the loop duration.
 * While playing, Render turns the eased progress into a local time and passes it to the steps in
 * the order they were added, not by start time. Steps can be added only until the sequence has
 * started.
 */
#include "engine/tween/Sequence.h"

#include <algorithm>

#include "engine/Debug.h"

namespace engine::tween {

// Linear easing keeps local time proportional to elapsed time, so steps run at their own speed.
Sequence::Sequence() : Tween(0) { SetEase(Ease::Linear); }

bool Sequence::CanAdd(const TweenPtr& tween) const {
  if (started_) {
    Debug::LogError("Sequence: a step cannot be added once the sequence has started");
    return false;
  }
  // Callbacks and intervals pass null to ask only whether the sequence is still open for changes.
  if (!tween) return true;
  if (tween.get() == this || tween->IsInSequence() || !tween->IsActive()) {
    Debug::LogError("Sequence: the tween is already in a sequence, killed, or the sequence itself");
    return false;
  }
  // Its length would have no end, so nothing could be placed after it.
  if (tween->Loops() < 0) {
    Debug::LogError("Sequence: a tween that loops for ever cannot be a step");
    return false;
  }
  return true;
}

// Takes over the tween: it stops playing by itself and is driven by RenderStep. shared_from_this
// requires the sequence to be owned by a shared_ptr already.
void Sequence::Place(Step step) {
  if (step.tween) {
    step.tween->owner_ = std::static_pointer_cast<Sequence>(shared_from_this());
    step.tween->playing_ = false;
  }
  set_loopDuration(std::max(loopDuration(), static_cast<float>(step.start + step.length)));
  steps_.push_back(std::move(step));
}

void Sequence::ShiftAll(double by) {
  for (auto& step : steps_) step.start += by;
  // Moves along with the steps, so a Join after a Prepend still lines up with the last appended
  // tween.
  lastAppendStart_ += by;
  set_loopDuration(loopDuration() + static_cast<float>(by));
}

double Sequence::LengthOf(const TweenPtr& tween) { return tween->Delay() + tween->TotalDuration(); }

Sequence& Sequence::Append(const TweenPtr& tween) {
  if (!tween || !CanAdd(tween)) return *this;
  lastAppendStart_ = loopDuration();
  Place({tween, {}, lastAppendStart_, LengthOf(tween)});
  return *this;
}

Sequence& Sequence::Join(const TweenPtr& tween) {
  if (!tween || !CanAdd(tween)) return *this;
  Place({tween, {}, lastAppendStart_, LengthOf(tween)});
  return *this;
}

Sequence& Sequence::Prepend(const TweenPtr& tween) {
  if (!tween || !CanAdd(tween)) return *this;
  double length = LengthOf(tween);
  // Shifts before placing, or the new step would move too. Prepending 0.5 s to a 1 s tween puts
  // that tween at 0.5 and makes the loop 1.5 s.
  ShiftAll(length);
  Place({tween, {}, 0, length});
  return *this;
}

Sequence& Sequence::Insert(float atPosition, const TweenPtr& tween) {
  if (!tween || !CanAdd(tween)) return *this;
  Place({tween, {}, std::max(0.0f, atPosition), LengthOf(tween)});
  return *this;
}

Sequence& Sequence::AppendInterval(float seconds) {
  // Leaves lastAppendStart_ alone: after appending a tween at 0 and an interval, Join still starts
  // at 0.
  if (CanAdd(nullptr)) set_loopDuration(loopDuration() + std::max(0.0f, seconds));
  return *this;
}

Sequence& Sequence::PrependInterval(float seconds) {
  if (CanAdd(nullptr)) ShiftAll(std::max(0.0f, seconds));
  return *this;
}

Sequence& Sequence::AppendCallback(Callback callback) { return InsertCallback(loopDuration(), std::move(callback)); }

Sequence& Sequence::PrependCallback(Callback callback) {
  if (!CanAdd(nullptr)) return *this;
  Place({nullptr, std::move(callback), 0, 0});
  return *this;
}

Sequence& Sequence::InsertCallback(float atPosition, Callback callback) {
  if (!CanAdd(nullptr)) return *this;
  Place({nullptr, std::move(callback), std::max(0.0f, atPosition), 0});
  return *this;
}

float Sequence::StepStart(int index) const {
  if (index < 0 || index >= StepCount()) return 0;
  return static_cast<float>(steps_[static_cast<std::size_t>(index)].start);
}

void Sequence::RenderStep(Step& step, double localTime) {
  if (!step.tween) {
    // Fires when the start lies after the previous time and up to the current one. For a start of
    // 1, going from 0.9 to 1.1 fires it, and the next frame does not.
    bool reached = step.start <= localTime && step.start > lastTime_;
    if (reached) Fire(step.callback);
    return;
  }
  Tween& tween = *step.tween;
  if (tween.killed_) return;
  double into = localTime - step.start - tween.Delay();
  // A step already started goes on instead and is clamped to 0, which holds it at its beginning
  // when time runs back.
  if (into < 0 && !step.started) return;
  if (!step.started) {
    step.started = true;
    tween.started_ = true;
    tween.delayElapsed_ = tween.Delay();
    tween.Startup();
    Fire(tween.onStart_);
  }
  // The clamp makes a frame that jumps past the end still leave the tween at its final state.
  tween.RenderAt(std::clamp(into, 0.0, tween.TotalDuration()));
}

void Sequence::Render(float eased, int, float) {
  double localTime = static_cast<double>(eased) * loopDuration();
  for (auto& step : steps_) RenderStep(step, localTime);
  lastTime_ = localTime;
}

void Sequence::OnLoopRestart() {
  // Rewinds in reverse, so where two steps animate the same value, the earlier added one restores
  // its beginning last.
  for (auto it = steps_.rbegin(); it != steps_.rend(); ++it) {
    if (!it->tween || !it->started) continue;
    Tween& tween = *it->tween;
    tween.completedLoops_ = 0;
    tween.complete_ = false;
    tween.RenderAt(0);
  }
  // Lies before any start, so callbacks at 0 fire again in the new loop.
  lastTime_ = -1;
}

}  // namespace engine::tween
