/*
 * Keeps one process-wide list of tweens and steps it once per frame from a component on an object
 * that survives scene loads. A new tween enters through Add, which first makes sure that object
 * exists; the frame pass then advances it until it is inactive or a sequence has taken it over.
 * The operations by target and over all tweens share two loops that skip inactive and nested
 * tweens. Loops that run outside code work on a copy of the list, since that code may add tweens
 * or clear the list.
 */
#include "engine/tween/Tweens.h"

#include <algorithm>

#include "engine/Component.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

namespace engine::tween {
namespace {

// Drives the tweens once per frame from its Update.
class TweenRunner final : public Behaviour {
 public:
  void Update() override { Tweens::Update(Time::deltaTime(), Time::unscaledDeltaTime()); }
};

struct State {
  Tweens::Settings settings;
  std::vector<TweenPtr> active;
  std::weak_ptr<GameObject> runner;
};

// The static is built on first use, so callers need not care about the order in which globals are
// initialized.
State& state() {
  static State s;
  return s;
}

// The runner dies with the scene when the engine is reset; the tweens of the
// old engine go with it.
void EnsureRunner() {
  auto& s = state();
  auto runner = s.runner.lock();
  // The weak pointer does not keep the runner alive, and an object can be destroyed while
  // something still holds it, so both cases are tested.
  if (runner && !runner->destroyed()) return;
  s.active.clear();
  auto object = GameObject::Create("[Tweens]");
  object->AddComponent<TweenRunner>();
  GameObject::DontDestroyOnLoad(object.get());
  s.runner = object;
}

}  // namespace

void Tweens::Init(bool recycleAllByDefault, bool useSafeMode) {
  auto& s = settings();
  s.recycle = recycleAllByDefault;
  s.safeMode = useSafeMode;
}

Tweens::Settings& Tweens::settings() { return state().settings; }

void Tweens::Add(const TweenPtr& tween) {
  EnsureRunner();
  // Update compares this stamp with the current frame: a tween added in frame 100 is skipped in
  // that frame and first advanced in 101.
  tween->createdFrame_ = Time::frameCount();
  state().active.push_back(tween);
}

std::shared_ptr<ActionTween> Tweens::Action(float duration, ActionTween::StartupFn startup,
                                            ActionTween::RenderFn render) {
  auto tween = std::make_shared<ActionTween>(duration, std::move(startup), std::move(render));
  Add(tween);
  return tween;
}

std::shared_ptr<Sequence> Tweens::NewSequence() {
  auto sequence = std::make_shared<Sequence>();
  Add(sequence);
  return sequence;
}

void Tweens::Update(double deltaTime, double unscaledDeltaTime) {
  auto& s = state();
  int frame = Time::frameCount();
  // Tweens added by callbacks during the pass wait for the next frame.
  std::vector<TweenPtr> pass = s.active;
  for (auto& tween : pass) {
    if (tween->IsInSequence() || tween->createdFrame_ == frame) continue;
    // With a delta of 0.02 and a timeScale of 0.5 the step is 0.01. The setting scales unscaled
    // tweens too.
    double step = (tween->unscaledTime() ? unscaledDeltaTime : deltaTime) * s.settings.timeScale;
    // Outside safe mode an exception leaves Update at once, so the remaining tweens miss this
    // frame and the clean-up below is not reached.
    if (!s.settings.safeMode) {
      tween->Advance(step);
      continue;
    }
    try {
      tween->Advance(step);
    } catch (const std::exception& failure) {
      Debug::LogWarning(std::string("Tween killed after a failing step: ") + failure.what());
      tween->Kill();
    }
  }
  // Until this runs, finished and nested tweens stay in the list, which is why the other loops
  // test for both.
  std::erase_if(s.active, [](const TweenPtr& tween) { return !tween->IsActive() || tween->IsInSequence(); });
}

void Tweens::Clear() { state().active.clear(); }

int Tweens::ForTarget(const Object* target, const std::function<void(Tween&)>& action) {
  int count = 0;
  std::vector<TweenPtr> pass = state().active;
  for (auto& tween : pass)
    if (tween->IsActive() && !tween->IsInSequence() && tween->HasTarget(target)) {
      action(*tween);
      ++count;
    }
  return count;
}

int Tweens::ForAll(const std::function<void(Tween&)>& action) {
  int count = 0;
  std::vector<TweenPtr> pass = state().active;
  for (auto& tween : pass)
    if (tween->IsActive() && !tween->IsInSequence()) {
      action(*tween);
      ++count;
    }
  return count;
}

int Tweens::Kill(const Object* target, bool complete) {
  return ForTarget(target, [&](Tween& t) { t.Kill(complete); });
}
int Tweens::Pause(const Object* target) { return ForTarget(target, [](Tween& t) { t.Pause(); }); }
int Tweens::Play(const Object* target) { return ForTarget(target, [](Tween& t) { t.Play(); }); }
int Tweens::TogglePause(const Object* target) { return ForTarget(target, [](Tween& t) { t.TogglePause(); }); }
int Tweens::Complete(const Object* target) { return ForTarget(target, [](Tween& t) { t.Complete(); }); }
int Tweens::Restart(const Object* target) { return ForTarget(target, [](Tween& t) { t.Restart(); }); }
bool Tweens::IsTweening(const Object* target) {
  for (auto& tween : state().active)
    if (tween->IsPlaying() && !tween->IsInSequence() && tween->HasTarget(target)) return true;
  return false;
}
int Tweens::KillAll(bool complete) { return ForAll([&](Tween& t) { t.Kill(complete); }); }
int Tweens::PauseAll() { return ForAll([](Tween& t) { t.Pause(); }); }
int Tweens::PlayAll() { return ForAll([](Tween& t) { t.Play(); }); }
// The empty action makes ForAll a plain counter; paused tweens count, while a sequence counts as
// one whatever it holds.
int Tweens::TotalActiveTweens() { return ForAll([](Tween&) {}); }
int Tweens::TotalPlayingTweens() {
  int count = 0;
  for (auto& tween : state().active)
    if (tween->IsPlaying() && !tween->IsInSequence()) ++count;
  return count;
}

}  // namespace engine::tween
