#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/tween/Ease.h"

namespace engine {
class Object;
}

namespace engine::tween {

enum class LoopType { Restart = 0, Yoyo = 1, Incremental = 2 };

class Sequence;

// A timed animation driven by the frame loop. A tween waits its delay, then
// plays its loops; each loop maps elapsed time through the ease to a position
// that the kind of tween renders (a value, a shake, a sequence's timeline).
// A tween starts advancing on the frame after the one that created it.
// Everything here runs on the main thread.
class Tween : public std::enable_shared_from_this<Tween> {
 public:
  using Callback = std::function<void()>;
  virtual ~Tween() = default;

  // Settings (each returns the tween, for chaining from C++).
  Tween& SetEase(Ease ease);
  Tween& SetLoops(int loops, LoopType type = LoopType::Restart);  // -1: for ever
  Tween& SetDelay(float seconds);
  Tween& SetAutoKill(bool autoKill);
  Tween& SetRecyclable(bool recyclable);
  Tween& SetUpdate(bool unscaledTime);
  Tween& SetTarget(std::weak_ptr<Object> target);
  Tween& SetId(std::string id);
  Tween& SetRelative(bool relative = true);
  Tween& OnStart(Callback callback);
  Tween& OnPlay(Callback callback);
  Tween& OnPause(Callback callback);
  Tween& OnUpdate(Callback callback);
  Tween& OnStepComplete(Callback callback);
  Tween& OnComplete(Callback callback);
  Tween& OnKill(Callback callback);

  // Control.
  void Play();
  void Pause();
  void TogglePause();
  void Restart();
  void Rewind();
  void Complete();
  void Kill(bool complete = false);
  // Moves to a point of the whole timeline (delay excluded, loops included).
  void Goto(float position, bool andPlay = false);

  // State.
  bool IsActive() const { return !killed_; }
  bool IsPlaying() const { return playing_ && !killed_; }
  bool IsComplete() const { return complete_; }
  bool IsInSequence() const { return !owner_.expired(); }
  float Duration(bool includeLoops = true) const;
  float Elapsed(bool includeLoops = true) const;
  float ElapsedPercentage(bool includeLoops = true) const;
  int CompletedLoops() const { return completedLoops_; }
  int Loops() const { return loops_; }
  float Delay() const { return delay_; }
  Ease ease() const { return ease_; }
  LoopType loopType() const { return loopType_; }
  bool autoKill() const { return autoKill_; }
  bool recyclable() const { return recyclable_; }
  bool unscaledTime() const { return unscaledTime_; }
  bool relative() const { return relative_; }
  const std::string& id() const { return id_; }
  // True when the tween has a target and that target is gone or destroyed.
  bool TargetLost() const;
  bool HasTarget(const Object* target) const;

  // Called by the engine once per frame with the frame's delta time.
  void Advance(double deltaTime);

 protected:
  explicit Tween(float duration);
  // The length of one loop; sequences grow as steps are added.
  void set_loopDuration(float duration) { duration_ = duration; }
  float loopDuration() const { return duration_; }
  // Reads start values; called once, when the tween first plays.
  virtual void Startup() {}
  // Shows the tween at eased position `eased` of loop `loop` (0-based);
  // `loopTime` is the unscaled time within the loop.
  virtual void Render(float eased, int loop, float loopTime) = 0;
  // Sequences re-render their steps from the start of a new loop.
  virtual void OnLoopRestart() {}
  static void Fire(const Callback& callback);

 private:
  friend class Sequence;
  friend class Tweens;
  void RenderAt(double position);
  void Finish();
  bool Infinite() const { return loops_ < 0; }
  double TotalDuration() const;

  float duration_;
  float delay_ = 0;
  int loops_ = 1;
  LoopType loopType_ = LoopType::Restart;
  Ease ease_;
  bool autoKill_;
  bool recyclable_;
  bool unscaledTime_ = false;
  bool relative_ = false;
  std::weak_ptr<Object> target_;
  bool hasTarget_ = false;
  std::string id_;
  Callback onStart_, onPlay_, onPause_, onUpdate_, onStepComplete_, onComplete_, onKill_;

  double delayElapsed_ = 0;
  double position_ = 0;
  int completedLoops_ = 0;
  bool playing_ = true;
  bool started_ = false;
  bool complete_ = false;
  bool killed_ = false;
  int createdFrame_ = -1;
  std::weak_ptr<Sequence> owner_;
};

using TweenPtr = std::shared_ptr<Tween>;

}  // namespace engine::tween
