#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/tween/Sequence.h"
#include "engine/tween/Tweener.h"

namespace engine {
class Object;
}

namespace engine::tween {

// The tween engine's entry point. Tweens made here play from the next frame
// on, driven by a hidden scene object that lives across scene loads; a new
// frame loop (an engine reset) drops them all. Main thread only.
class Tweens {
 public:
  struct Settings {
    bool recycle = false;         // kept as each tween's recyclable flag
    bool safeMode = true;         // a tween whose target is gone is killed instead of failing
    Ease defaultEase = Ease::OutQuad;
    bool defaultAutoKill = true;
    LoopType defaultLoopType = LoopType::Restart;
    float timeScale = 1.0f;       // on top of the engine's time scale
  };

  static void Init(bool recycleAllByDefault = false, bool useSafeMode = true);
  static Settings& settings();

  template <class T>
  static std::shared_ptr<Tweener<T>> To(typename Tweener<T>::Getter getter, typename Tweener<T>::Setter setter,
                                        T endValue, float duration) {
    auto tween = std::make_shared<Tweener<T>>(std::move(getter), std::move(setter), endValue, duration);
    Add(tween);
    return tween;
  }
  static std::shared_ptr<ActionTween> Action(float duration, ActionTween::StartupFn startup,
                                             ActionTween::RenderFn render);
  static std::shared_ptr<Sequence> NewSequence();

  // By target: how many tweens were affected.
  static int Kill(const Object* target, bool complete = false);
  static int Pause(const Object* target);
  static int Play(const Object* target);
  static int TogglePause(const Object* target);
  static int Complete(const Object* target);
  static int Restart(const Object* target);
  static bool IsTweening(const Object* target);

  static int KillAll(bool complete = false);
  static int PauseAll();
  static int PlayAll();
  static int TotalActiveTweens();
  static int TotalPlayingTweens();

  // One frame: scaled and unscaled seconds since the last one.
  static void Update(double deltaTime, double unscaledDeltaTime);
  // Drops every tween without calling anything.
  static void Clear();

 private:
  static void Add(const TweenPtr& tween);
  static int ForTarget(const Object* target, const std::function<void(Tween&)>& action);
  static int ForAll(const std::function<void(Tween&)>& action);
};

}  // namespace engine::tween
