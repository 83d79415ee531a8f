/*
 * Drives a tween's clock and turns time into rendered positions. Advance takes each frame's delta,
 * uses up the delay, runs Startup once and hands the new position to RenderAt. RenderAt splits
 * that position into a loop and a time within it, applies the ease, calls the subclass's Render
 * and fires the callbacks, ending in Finish. Goto, Complete, Restart and Rewind reach the same
 * RenderAt, so jumps and normal play share one set of rules. Once killed_ is set, the control
 * methods and Advance do nothing.
 */
#include "engine/tween/Tween.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/Component.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Object.h"
#include "engine/tween/Tweens.h"

namespace engine::tween {
namespace {

// Frame deltas add up with rounding errors; a timeline within this of its end
// has reached it, so that 30 steps of 1/30 s complete a one-second tween.
constexpr double kEndTolerance = 1e-6;

}  // namespace

// A negative duration becomes zero. The defaults are read here, so later changes to the settings
// leave existing tweens as they are.
Tween::Tween(float duration)
    : duration_(std::max(0.0f, duration)),
      ease_(Tweens::settings().defaultEase),
      autoKill_(Tweens::settings().defaultAutoKill),
      recyclable_(Tweens::settings().recycle) {}

Tween& Tween::SetEase(Ease ease) {
  ease_ = ease == Ease::Unset ? Tweens::settings().defaultEase : ease;
  return *this;
}

Tween& Tween::SetLoops(int loops, LoopType type) {
  // A negative count is stored as -1, meaning endless, and 0 becomes 1.
  loops_ = loops < 0 ? -1 : std::max(1, loops);
  loopType_ = type;
  return *this;
}

Tween& Tween::SetDelay(float seconds) {
  delay_ = std::max(0.0f, seconds);
  return *this;
}

Tween& Tween::SetAutoKill(bool autoKill) {
  autoKill_ = autoKill;
  return *this;
}

Tween& Tween::SetRecyclable(bool recyclable) {
  recyclable_ = recyclable;
  return *this;
}

Tween& Tween::SetUpdate(bool unscaledTime) {
  unscaledTime_ = unscaledTime;
  return *this;
}

Tween& Tween::SetTarget(std::weak_ptr<Object> target) {
  target_ = std::move(target);
  // Remembered separately because an empty weak_ptr looks the same whether the target died or was
  // never set.
  hasTarget_ = true;
  return *this;
}

Tween& Tween::SetId(std::string id) {
  id_ = std::move(id);
  return *this;
}

Tween& Tween::SetRelative(bool relative) {
  relative_ = relative;
  return *this;
}

Tween& Tween::OnStart(Callback callback) { onStart_ = std::move(callback); return *this; }
Tween& Tween::OnPlay(Callback callback) { onPlay_ = std::move(callback); return *this; }
Tween& Tween::OnPause(Callback callback) { onPause_ = std::move(callback); return *this; }
Tween& Tween::OnUpdate(Callback callback) { onUpdate_ = std::move(callback); return *this; }
Tween& Tween::OnStepComplete(Callback callback) { onStepComplete_ = std::move(callback); return *this; }
Tween& Tween::OnComplete(Callback callback) { onComplete_ = std::move(callback); return *this; }
Tween& Tween::OnKill(Callback callback) { onKill_ = std::move(callback); return *this; }

void Tween::Fire(const Callback& callback) {
  // Calling an empty std::function throws, so unset callbacks are skipped.
  if (callback) FrameLoop::Guarded(callback, "Tween callback");
}

bool Tween::TargetLost() const {
  if (!hasTarget_) return false;
  auto target = target_.lock();
  if (!target || target->destroyed()) return true;
  // A transform outlives nothing: it goes with its scene object.
  if (auto* component = dynamic_cast<const Component*>(target.get())) {
    auto owner = component->gameObjectPtr();
    return !owner || owner->destroyed();
  }
  return false;
}

bool Tween::HasTarget(const Object* target) const {
  if (!hasTarget_) return false;
  auto mine = target_.lock();
  return mine && mine.get() == target;
}

double Tween::TotalDuration() const {
  // Infinity keeps the end test in RenderAt false and leaves Goto without an upper limit.
  if (Infinite()) return std::numeric_limits<double>::infinity();
  return static_cast<double>(duration_) * loops_;
}

float Tween::Duration(bool includeLoops) const {
  if (!includeLoops) return duration_;
  return Infinite() ? std::numeric_limits<float>::infinity() : static_cast<float>(TotalDuration());
}

float Tween::Elapsed(bool includeLoops) const {
  if (includeLoops || duration_ <= 0) return static_cast<float>(position_);
  double inLoop = position_ - std::floor(position_ / duration_) * duration_;
  // At the end of 3 one-second loops the position is 3.0, which the line above turns into 0, so a
  // complete tween reports the full loop instead.
  if (complete_) inLoop = duration_;
  return static_cast<float>(inLoop);
}

float Tween::ElapsedPercentage(bool includeLoops) const {
  double whole = includeLoops ? TotalDuration() : duration_;
  // A zero or endless length gives no usable ratio, so the result depends only on completion.
  if (!(whole > 0) || std::isinf(whole)) return complete_ ? 1.0f : 0.0f;
  return static_cast<float>(std::clamp(Elapsed(includeLoops) / whole, 0.0, 1.0));
}

void Tween::Advance(double deltaTime) {
  if (killed_ || !playing_ || complete_) return;
  if (TargetLost()) {
    Kill();
    return;
  }
  if (delayElapsed_ < delay_) {
    delayElapsed_ += deltaTime;
    if (delayElapsed_ < delay_ - kEndTolerance) return;
    // Time beyond the delay counts as play: with a 0.5 s delay, 0.4 s waited and a 0.25 s frame,
    // 0.15 s goes on to the tween.
    deltaTime = delayElapsed_ - delay_;
    delayElapsed_ = delay_;
  }
  if (!started_) {
    // Set before Startup and the callback, so a Goto or Complete called from onStart_ does not
    // start the tween again.
    started_ = true;
    Startup();
    Fire(onStart_);
  }
  RenderAt(position_ + deltaTime);
}

void Tween::RenderAt(double position) {
  double total = TotalDuration();
  bool atEnd = !Infinite() && position >= total - kEndTolerance;
  position_ = atEnd ? total : std::max(0.0, position);
  int loop = 0;
  double loopTime = duration_;
  if (atEnd) {
    // The end belongs to the last loop at full time: 3 one-second loops at position 3 give loop 2
    // and time 1, not loop 3 at time 0.
    loop = loops_ - 1;
  } else if (duration_ > 0) {
    loop = static_cast<int>(std::floor(position_ / duration_));
    loopTime = position_ - static_cast<double>(loop) * duration_;
  }
  // One long frame may cross several loops. Going from 0.9 to 3.1 with one-second loops fires the
  // step callback three times. The final loop's callback is fired below.
  while (completedLoops_ < loop) {
    ++completedLoops_;
    if (loopType_ == LoopType::Restart) OnLoopRestart();
    Fire(onStepComplete_);
  }
  double t = duration_ > 0 ? loopTime / duration_ : 1.0;
  // Odd loops run backwards, so a Yoyo tween with an even loop count ends on its start value.
  if (loopType_ == LoopType::Yoyo && loop % 2 == 1) t = 1.0 - t;
  Render(Evaluate(ease_, static_cast<float>(t)), loop, static_cast<float>(loopTime));
  Fire(onUpdate_);
  if (atEnd && !complete_) {
    completedLoops_ = loops_;
    Fire(onStepComplete_);
    Finish();
  }
}

void Tween::Finish() {
  complete_ = true;
  playing_ = false;
  Fire(onComplete_);
  // A tween inside a live sequence is not killed when it ends, because a killed tween could no
  // longer be rewound or replayed.
  if (autoKill_ && owner_.expired()) Kill();
}

void Tween::Play() {
  // A complete tween needs Restart or Rewind before it can play again.
  if (killed_ || playing_ || complete_) return;
  playing_ = true;
  Fire(onPlay_);
}

void Tween::Pause() {
  if (killed_ || !playing_) return;
  playing_ = false;
  Fire(onPause_);
}

void Tween::TogglePause() {
  if (playing_) Pause();
  else Play();
}

// Waits the delay again but does not rerun Startup, so the start values from the first play are
// kept.
void Tween::Restart() {
  if (killed_) return;
  delayElapsed_ = 0;
  completedLoops_ = 0;
  complete_ = false;
  if (started_) {
    OnLoopRestart();
    RenderAt(0);
  }
  position_ = 0;
  playing_ = true;
  Fire(onPlay_);
}

void Tween::Rewind() {
  if (killed_) return;
  completedLoops_ = 0;
  complete_ = false;
  delayElapsed_ = 0;
  if (started_) {
    OnLoopRestart();
    RenderAt(0);
  }
  position_ = 0;
  playing_ = false;
}

void Tween::Complete() {
  // An endless tween has no end to jump to.
  if (killed_ || complete_ || Infinite()) return;
  if (!started_) {
    started_ = true;
    Startup();
    Fire(onStart_);
  }
  delayElapsed_ = delay_;
  RenderAt(TotalDuration());
}

void Tween::Kill(bool complete) {
  if (killed_) return;
  // Completion may kill the tween through Finish, and an endless tween ignores the request and is
  // simply killed below.
  if (complete) Complete();
  if (killed_) return;  // completing may have killed it already
  killed_ = true;
  playing_ = false;
  Fire(onKill_);
}

void Tween::Goto(float position, bool andPlay) {
  if (killed_) return;
  if (!started_) {
    started_ = true;
    Startup();
    Fire(onStart_);
  }
  delayElapsed_ = delay_;
  double target = std::clamp(static_cast<double>(position), 0.0, TotalDuration());
  if (target < position_) {
    // Going back makes loops count again: from 2.5 to 1.5 with one-second loops, RenderAt fires
    // the step callback for the first loop once more.
    completedLoops_ = 0;
    complete_ = false;
    OnLoopRestart();
  }
  RenderAt(target);
  // Reaching the end has already stopped the tween in Finish.
  if (!complete_) playing_ = andPlay;
}

}  // namespace engine::tween
