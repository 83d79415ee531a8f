// What scripts see of the tween engine, under "Engine.Tweening.": the entry
// class Tweens, tweens (Tween) and sequences (Sequence), the shortcuts on
// transforms, UI rectangles and graphics, and the enumerations.
#include "engine/Transform.h"
#include "engine/tween/TweenBindings.h"
#include "engine/tween/TweenShortcuts.h"
#include "engine/tween/Tweens.h"
#include "engine/ui/Graphic.h"
#include "lua/binding/Binding.h"

namespace qz {
namespace {

using namespace engine::tween;
using engine::Transform;
using engine::Vector2;
using engine::Vector3;

// Scripts know the enumerators by these strings, so changing a string breaks the scripts that use
// it, while renaming a C++ enumerator does not affect them. The Ease names come from a table
// because there are many; the shorter enumerations chain their values directly.
void RegisterEnums(BindingRegistry& registry) {
  auto ease = registry.Enum<Ease>("Engine.Tweening.Ease");
  // An ease added to the C++ enumeration gets no script name until it has a row here. Unset is
  // listed too, and the defaultEaseType setter treats it specially.
  const std::pair<const char*, Ease> eases[] = {
      {"Unset", Ease::Unset},         {"Linear", Ease::Linear},         {"InSine", Ease::InSine},
      {"OutSine", Ease::OutSine},     {"InOutSine", Ease::InOutSine},   {"InQuad", Ease::InQuad},
      {"OutQuad", Ease::OutQuad},     {"InOutQuad", Ease::InOutQuad},   {"InCubic", Ease::InCubic},
      {"OutCubic", Ease::OutCubic},   {"InOutCubic", Ease::InOutCubic}, {"InQuart", Ease::InQuart},
      {"OutQuart", Ease::OutQuart},   {"InOutQuart", Ease::InOutQuart}, {"InQuint", Ease::InQuint},
      {"OutQuint", Ease::OutQuint},   {"InOutQuint", Ease::InOutQuint}, {"InExpo", Ease::InExpo},
      {"OutExpo", Ease::OutExpo},     {"InOutExpo", Ease::InOutExpo},   {"InCirc", Ease::InCirc},
      {"OutCirc", Ease::OutCirc},     {"InOutCirc", Ease::InOutCirc},   {"InElastic", Ease::InElastic},
      {"OutElastic", Ease::OutElastic}, {"InOutElastic", Ease::InOutElastic}, {"InBack", Ease::InBack},
      {"OutBack", Ease::OutBack},     {"InOutBack", Ease::InOutBack},   {"InBounce", Ease::InBounce},
      {"OutBounce", Ease::OutBounce}, {"InOutBounce", Ease::InOutBounce}};
  for (const auto& [name, value] : eases) ease.Value(name, value);
  // Incremental makes a Tweener add the loop index to the eased position before interpolating:
  // halfway through the loop with index 2, the position is 0.5 + 2 = 2.5, where the other two
  // types give 0.5.
  registry.Enum<LoopType>("Engine.Tweening.LoopType")
      .Value("Restart", LoopType::Restart).Value("Yoyo", LoopType::Yoyo).Value("Incremental", LoopType::Incremental);
  // Fast is also what DORotate and DOLocalRotate use when a script leaves the mode out.
  registry.Enum<RotateMode>("Engine.Tweening.RotateMode")
      .Value("Fast", RotateMode::Fast).Value("FastBeyond360", RotateMode::FastBeyond360)
      .Value("WorldAxisAdd", RotateMode::WorldAxisAdd).Value("LocalAxisAdd", RotateMode::LocalAxisAdd);
  registry.Enum<PathType>("Engine.Tweening.PathType")
      .Value("Linear", PathType::Linear).Value("CatmullRom", PathType::CatmullRom)
      .Value("CubicBezier", PathType::CubicBezier);
  registry.Enum<PathMode>("Engine.Tweening.PathMode")
      .Value("Ignore", PathMode::Ignore).Value("Full3D", PathMode::Full3D)
      .Value("TopDown2D", PathMode::TopDown2D).Value("Sidescroller2D", PathMode::Sidescroller2D);
}

using Callback = std::function<void()>;

// Methods that chain take the tween as a shared pointer and return that same pointer, so a chain
// keeps working on one tween rather than on copies. Those bound as plain member functions, such as
// Restart, pass on whatever the member returns. Optional arguments are resolved here: a missing
// flag means false for Kill and Goto, but true for Duration, Elapsed and ElapsedPercentage, which
// therefore take loops into account unless told otherwise.
void RegisterTween(BindingRegistry& registry) {
  // Setters return the tween, so that scripts can chain them.
  registry.Class<Tween>("Engine.Tweening.Tween")
      .Method("SetEase", [](const TweenPtr& t, Ease ease) { t->SetEase(ease); return t; })
      .Method("SetLoops", [](const TweenPtr& t, int loops) { t->SetLoops(loops); return t; },
              [](const TweenPtr& t, int loops, LoopType type) { t->SetLoops(loops, type); return t; })
      .Method("SetDelay", [](const TweenPtr& t, float seconds) { t->SetDelay(seconds); return t; })
      .Method("SetAutoKill", [](const TweenPtr& t, bool autoKill) { t->SetAutoKill(autoKill); return t; })
      .Method("SetRecyclable", [](const TweenPtr& t, bool recyclable) { t->SetRecyclable(recyclable); return t; })
      .Method("SetUpdate", [](const TweenPtr& t, bool unscaled) { t->SetUpdate(unscaled); return t; })
      .Method("SetId", [](const TweenPtr& t, std::string id) { t->SetId(std::move(id)); return t; })
      .Method("SetRelative", [](const TweenPtr& t, std::optional<bool> relative) {
        // Calling SetRelative with no argument turns it on. A Tweener reads the flag in its
        // Startup, where it adds the end value to the start value: a start of 3 and an end of 5
        // play from 3 to 8. The flag must therefore be set before the tween starts to have that
        // effect.
        t->SetRelative(relative.value_or(true));
        return t;
      })
      .Method("OnStart", [](const TweenPtr& t, Callback f) { t->OnStart(std::move(f)); return t; })
      .Method("OnPlay", [](const TweenPtr& t, Callback f) { t->OnPlay(std::move(f)); return t; })
      .Method("OnPause", [](const TweenPtr& t, Callback f) { t->OnPause(std::move(f)); return t; })
      .Method("OnUpdate", [](const TweenPtr& t, Callback f) { t->OnUpdate(std::move(f)); return t; })
      .Method("OnStepComplete", [](const TweenPtr& t, Callback f) { t->OnStepComplete(std::move(f)); return t; })
      .Method("OnComplete", [](const TweenPtr& t, Callback f) { t->OnComplete(std::move(f)); return t; })
      .Method("OnKill", [](const TweenPtr& t, Callback f) { t->OnKill(std::move(f)); return t; })
      .Method("Play", [](const TweenPtr& t) { t->Play(); return t; })
      .Method("Pause", [](const TweenPtr& t) { t->Pause(); return t; })
      .Method("TogglePause", &Tween::TogglePause)
      .Method("Restart", &Tween::Restart)
      .Method("Rewind", &Tween::Rewind)
      .Method("Complete", &Tween::Complete)
      .Method("Kill", [](Tween& t, std::optional<bool> complete) { t.Kill(complete.value_or(false)); })
      .Method("Goto", [](Tween& t, float position, std::optional<bool> andPlay) { t.Goto(position, andPlay.value_or(false)); })
      .Method("IsActive", &Tween::IsActive)
      .Method("IsPlaying", &Tween::IsPlaying)
      .Method("IsComplete", &Tween::IsComplete)
      .Method("Duration", [](const Tween& t, std::optional<bool> loops) { return t.Duration(loops.value_or(true)); })
      .Method("Elapsed", [](const Tween& t, std::optional<bool> loops) { return t.Elapsed(loops.value_or(true)); })
      .Method("ElapsedPercentage",
              [](const Tween& t, std::optional<bool> loops) { return t.ElapsedPercentage(loops.value_or(true)); })
      .Method("CompletedLoops", &Tween::CompletedLoops);
  using SequencePtr = std::shared_ptr<Sequence>;
  // These methods return the sequence pointer, so calls such as Append and Join can follow one
  // another. The setters bound on Tween return a TweenPtr even for a sequence. Once a tween counts
  // as being in a sequence, the frame pass neither advances it nor keeps it in its list, and the
  // calls by target pass over it; control then goes through the sequence.
  registry.Class<Sequence, Tween>("Engine.Tweening.Sequence")
      .Method("Append", [](const SequencePtr& s, const TweenPtr& t) { s->Append(t); return s; })
      .Method("Join", [](const SequencePtr& s, const TweenPtr& t) { s->Join(t); return s; })
      .Method("Prepend", [](const SequencePtr& s, const TweenPtr& t) { s->Prepend(t); return s; })
      .Method("Insert", [](const SequencePtr& s, float at, const TweenPtr& t) { s->Insert(at, t); return s; })
      .Method("AppendInterval", [](const SequencePtr& s, float seconds) { s->AppendInterval(seconds); return s; })
      .Method("PrependInterval", [](const SequencePtr& s, float seconds) { s->PrependInterval(seconds); return s; })
      .Method("AppendCallback", [](const SequencePtr& s, Callback f) { s->AppendCallback(std::move(f)); return s; })
      .Method("PrependCallback", [](const SequencePtr& s, Callback f) { s->PrependCallback(std::move(f)); return s; })
      .Method("InsertCallback",
              [](const SequencePtr& s, float at, Callback f) { s->InsertCallback(at, std::move(f)); return s; });
}

// Backs the script function To, which tweens plain numbers. The getter is not called here but in
// the tween's Startup, so the tween begins from the value found at that time, not the one at
// creation. The result converts to TweenPtr, which lets scripts use it through the Tween class.
TweenPtr Value(std::function<float()> getter, std::function<void(float)> setter, float end, float duration) {
  // Tweener hands its setter a const reference while the script's function takes a float by value,
  // so a lambda adapts one to the other. It owns the moved setter, which keeps the function alive
  // as long as the tween holds the lambda.
  return Tweens::To<float>(std::move(getter), [setter = std::move(setter)](const float& v) { setter(v); }, end,
                           duration);
}

// The calls by target and the ones over all tweens return how many they touched, except
// IsTweening, which returns a bool, while the shortcuts and To return a tween to chain on. Each
// shortcut lambda names TweenPtr as its return type, so the concrete tween class stays hidden from
// scripts.
void RegisterEntry(BindingRegistry& registry) {
  // The static properties read and write the shared settings directly, with two corrections on the
  // way in. Assigning Unset as the default ease stores OutQuad, so the default is a real curve,
  // and a negative time scale stores 0, so -0.5 gives steps of zero instead of negative ones.
  registry.Class<Tweens>("Engine.Tweening.Tweens")
      .Method("Init", [](std::optional<bool> recycle, std::optional<bool> safe) {
        // The fallbacks repeat the defaults of Tweens::Init, which a call through a lambda cannot
        // pick up by itself. Both settings are written each time, so passing just the first
        // argument also turns safe mode back on.
        Tweens::Init(recycle.value_or(false), safe.value_or(true));
      })
      .StaticProperty("defaultEaseType", [] { return Tweens::settings().defaultEase; },
                      [](Ease ease) { Tweens::settings().defaultEase = ease == Ease::Unset ? Ease::OutQuad : ease; })
      .StaticProperty("defaultAutoKill", [] { return Tweens::settings().defaultAutoKill; },
                      [](bool autoKill) { Tweens::settings().defaultAutoKill = autoKill; })
      .StaticProperty("timeScale", [] { return Tweens::settings().timeScale; },
                      [](float scale) { Tweens::settings().timeScale = scale < 0 ? 0 : scale; })
      .Method("Sequence", [] { return Tweens::NewSequence(); })
      .Method("To", Value)
      .Method("Kill", [](engine::Object* target, std::optional<bool> complete) {
        // The count covers top-level tweens only: with three active tweens on the target, one of
        // them inside a sequence, the result is 2.
        return Tweens::Kill(target, complete.value_or(false));
      })
      .Method("Pause", [](engine::Object* target) { return Tweens::Pause(target); })
      .Method("Play", [](engine::Object* target) { return Tweens::Play(target); })
      .Method("TogglePause", [](engine::Object* target) { return Tweens::TogglePause(target); })
      .Method("Complete", [](engine::Object* target) { return Tweens::Complete(target); })
      .Method("Restart", [](engine::Object* target) { return Tweens::Restart(target); })
      .Method("IsTweening", [](engine::Object* target) { return Tweens::IsTweening(target); })
      .Method("KillAll", [](std::optional<bool> complete) { return Tweens::KillAll(complete.value_or(false)); })
      .Method("PauseAll", [] { return Tweens::PauseAll(); })
      .Method("PlayAll", [] { return Tweens::PlayAll(); })
      .Method("TotalPlayingTweens", [] { return Tweens::TotalPlayingTweens(); })
      // Shortcuts; every one returns its tween.
      .Method("DOMove", [](Transform& t, Vector3 v, float d, std::optional<bool> snap) -> TweenPtr {
        // Snapping is off unless the script asks for it.
        return DOMove(t, v, d, snap.value_or(false));
      })
      .Method("DOLocalMove", [](Transform& t, Vector3 v, float d, std::optional<bool> snap) -> TweenPtr {
        return DOLocalMove(t, v, d, snap.value_or(false));
      })
      .Method("DOAnchorPos", [](engine::RectTransform& t, Vector2 v, float d, std::optional<bool> snap) -> TweenPtr {
        // Anchored positions are two-dimensional and exist on UI rectangles only, hence the
        // RectTransform and Vector2 in place of the types used by the moves above.
        return DOAnchorPos(t, v, d, snap.value_or(false));
      })
      .Method("DOScale", [](Transform& t, Vector3 v, float d) -> TweenPtr { return DOScale(t, v, d); },
              [](Transform& t, float s, float d) -> TweenPtr { return DOScale(t, {s, s, s}, d); })
      .Method("DORotate", [](Transform& t, Vector3 v, float d, std::optional<RotateMode> mode) -> TweenPtr {
        return DORotate(t, v, d, mode.value_or(RotateMode::Fast));
      })
      .Method("DOLocalRotate", [](Transform& t, Vector3 v, float d, std::optional<RotateMode> mode) -> TweenPtr {
        // Keep this fallback equal to the one in DORotate, so that leaving out the mode means the
        // same for both.
        return DOLocalRotate(t, v, d, mode.value_or(RotateMode::Fast));
      })
      .Method("DOLookAt", [](Transform& t, Vector3 v, float d) -> TweenPtr { return DOLookAt(t, v, d); })
      .Method("DOShakePosition", [](Transform& t, float d, Vector3 strength, std::optional<int> vibrato,
                                    std::optional<float> randomness) -> TweenPtr {
        // Here the duration comes before the strength, whereas the other shortcuts end with it or
        // have only an option after it. Each of the last two arguments falls back on its own:
        // giving a vibrato of 20 and no randomness yields 20 and 90.
        return DOShakePosition(t, d, strength, vibrato.value_or(10), randomness.value_or(90));
      })
      .Method("DOJump", [](Transform& t, Vector3 v, float power, int jumps, float d) -> TweenPtr {
        // Power and jump count have no fallback, so a script must give both before the duration.
        return DOJump(t, v, power, jumps, d);
      })
      .Method("DOColor", [](engine::ui::Graphic& g, engine::Color c, float d) -> TweenPtr { return DOColor(g, c, d); })
      .Method("DOFade", [](engine::ui::Graphic& g, float alpha, float d) -> TweenPtr { return DOFade(g, alpha, d); });
}

}  // namespace

// The enumerations go first, then the tween classes, then the entry class, so each group is
// registered before a later one uses its types: SetEase takes an Ease, and the shortcuts return
// tweens.
void RegisterTweenBindings(BindingRegistry& registry) {
  RegisterEnums(registry);
  RegisterTween(registry);
  RegisterEntry(registry);
}

}  // namespace qz
