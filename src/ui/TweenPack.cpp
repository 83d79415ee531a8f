/*
 * Builds movement, rotation, shake and waiting tweens and places them in a sequence if one is
 * given. The transform helpers share one path: create the tween, let Add place it by kind, return
 * it. With a null sequence the tween is simply returned to the caller and stands alone.
 */
#include "ui/TweenPack.h"

#include "engine/tween/TweenShortcuts.h"
#include "engine/tween/Tweens.h"

namespace qz {

using engine::tween::Tweens;

void TweenPack::Init() { Tweens::Init(/*recycleAllByDefault=*/true, /*useSafeMode=*/true); }

TweenPack::TweenPtr TweenPack::GetEmptyTween(float EmptyValue, float duration) {
  // The value is on the heap and shared by getter and setter, because the tween uses it after this
  // function has returned.
  auto value = std::make_shared<float>(EmptyValue);
  // Runs from EmptyValue down to 0. Nothing else reads the number, so only the duration matters to
  // the caller.
  auto tween = Tweens::To<float>([value] { return *value; }, [value](const float& v) { *value = v; }, 0.0f, duration);
  tween->Pause();
  return tween;
}

TweenPack::SequencePtr TweenPack::GetEmptySequence() {
  auto sequence = Tweens::NewSequence();
  sequence->SetAutoKill(true).SetRecyclable(true);
  sequence->Pause();
  // The new sequence already holds a filler of 0.1, so a tween of length 1 appended next ends at
  // 1.1.
  sequence->Append(GetEmptyTween(5, 0.1f));
  return sequence;
}

// kind is a plain int, and any value other than Append or Join, even one outside the enum,
// prepends.
void TweenPack::Add(const SequencePtr& seq, const TweenPtr& tween, int kind) {
  if (!seq) return;
  if (kind == static_cast<int>(ETweenAddKind::Append)) seq->Append(tween);
  else if (kind == static_cast<int>(ETweenAddKind::Join)) seq->Join(tween);
  else seq->Prepend(tween);
}

TweenPack::TweenPtr TweenPack::DoCountingTime(const SequencePtr& seq, float duration, float EmptyValue,
                                              ETweenAddKind addkind) {
  TweenPtr tween = GetEmptyTween(EmptyValue, duration);
  if (seq) {
    // Placement is decided here rather than in Add: Prepend goes to the front, and every other
    // kind goes to the end.
    if (addkind == ETweenAddKind::Prepend) seq->Prepend(tween);
    else seq->Append(tween);
  }
  return tween;
}

TweenPack::TweenPtr TweenPack::DoLocalMove(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos,
                                           float duration, int kind) {
  TweenPtr tween = engine::tween::DOLocalMove(trans, pos, duration, false);
  Add(seq, tween, kind);
  return tween;
}

TweenPack::TweenPtr TweenPack::DoMove(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos,
                                      float duration, int kind) {
  TweenPtr tween = engine::tween::DOMove(trans, pos, duration, false);
  Add(seq, tween, kind);
  return tween;
}

TweenPack::TweenPtr TweenPack::DoRotate(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 eulerAngle,
                                        float duration, int kind) {
  TweenPtr tween = engine::tween::DORotate(trans, eulerAngle, duration, engine::tween::RotateMode::FastBeyond360);
  Add(seq, tween, kind);
  return tween;
}

TweenPack::TweenPtr TweenPack::DoShake(const SequencePtr& seq, engine::Transform& trans, float duration,
                                       engine::Vector3 strength, int vibrato, int randomness, int kind) {
  // randomness is an int in this interface and is converted for the shortcut, so only whole values
  // can be given.
  TweenPtr tween = engine::tween::DOShakePosition(trans, duration, strength, vibrato, static_cast<float>(randomness),
                                                  false, true);
  Add(seq, tween, kind);
  return tween;
}

TweenPack::TweenPtr TweenPack::DoLookAt(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos,
                                        float duration, int kind) {
  // No axis is constrained, and positive y is passed as the up direction.
  TweenPtr tween = engine::tween::DOLookAt(trans, pos, duration, engine::tween::AxisConstraint::None, {0, 1, 0});
  Add(seq, tween, kind);
  return tween;
}

}  // namespace qz
