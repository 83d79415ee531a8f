// What scripts see of the cut-scene steps: TweenPack and its enumerations.
#include "engine/Transform.h"
#include "lua/binding/Binding.h"
#include "ui/TweenPack.h"

namespace qz {

// Publishes TweenPack and its four enumerations, the latter under dotted names. The methods are
// bound through lambdas that pass their arguments straight on, so a changed parameter list in the
// header has to be changed here as well.
void RegisterTweenPackBindings(BindingRegistry& registry) {
  using TP = TweenPack;
  using SequencePtr = TP::SequencePtr;
  using engine::Transform;
  using engine::Vector3;
  registry.Class<TP>("TweenPack")
      .Method("Init", [] { TP::Init(); })
      .Method("GetEmptyTween", [](float value, float duration) { return TP::GetEmptyTween(value, duration); })
      .Method("GetEmptySequence", [] { return TP::GetEmptySequence(); })
      .Method("DoCountingTime", [](const SequencePtr& seq, float duration, float value, TP::ETweenAddKind kind) {
        // Duration comes before the value here, while GetEmptyTween takes the value first; both
        // are floats, so swapped arguments would still compile. This is also the one step whose
        // add kind is typed as ETweenAddKind instead of int.
        return TP::DoCountingTime(seq, duration, value, kind);
      })
      .Method("DoLocalMove", [](const SequencePtr& seq, Transform& t, Vector3 pos, float duration, int kind) {
        return TP::DoLocalMove(seq, t, pos, duration, kind);
      })
      .Method("DoMove", [](const SequencePtr& seq, Transform& t, Vector3 pos, float duration, int kind) {
        return TP::DoMove(seq, t, pos, duration, kind);
      })
      .Method("DoRotate", [](const SequencePtr& seq, Transform& t, Vector3 euler, float duration, int kind) {
        return TP::DoRotate(seq, t, euler, duration, kind);
      })
      .Method("DoShake", [](const SequencePtr& seq, Transform& t, float duration, Vector3 strength, int vibrato,
                            int randomness, int kind) {
        // A shake takes its duration before the vector, the reverse of the moves, DoRotate and
        // DoLookAt.
        return TP::DoShake(seq, t, duration, strength, vibrato, randomness, kind);
      })
      .Method("DoLookAt", [](const SequencePtr& seq, Transform& t, Vector3 pos, float duration, int kind) {
        return TP::DoLookAt(seq, t, pos, duration, kind);
      });
  // Scripts see just the enumerators listed here, so one added to the header needs its own Value
  // call. No TweenPack method takes this enumeration, nor the custom or target kinds.
  registry.Enum<TP::ETweenActionKind>("TweenPack.ETweenActionKind")
      .Value("None", TP::ETweenActionKind::None).Value("DOMove", TP::ETweenActionKind::DOMove)
      .Value("DORotate", TP::ETweenActionKind::DORotate).Value("DOLookAt", TP::ETweenActionKind::DOLookAt)
      .Value("DOShake", TP::ETweenActionKind::DOShake).Value("DOEmpty", TP::ETweenActionKind::DOEmpty);
  registry.Enum<TP::ETweenActionCustomKind>("TweenPack.ETweenActionCustomKind")
      .Value("None", TP::ETweenActionCustomKind::None).Value("Talk", TP::ETweenActionCustomKind::Talk)
      .Value("Visible", TP::ETweenActionCustomKind::Visible).Value("PathMove", TP::ETweenActionCustomKind::PathMove)
      .Value("Position", TP::ETweenActionCustomKind::Position).Value("Emoji", TP::ETweenActionCustomKind::Emoji);
  // Append, Join and Prepend are 1, 2 and 3 in the header, matching the steps with an int kind,
  // where 1 appends, 2 joins and any other number prepends.
  registry.Enum<TP::ETweenAddKind>("TweenPack.ETweenAddKind")
      .Value("Append", TP::ETweenAddKind::Append).Value("Join", TP::ETweenAddKind::Join)
      .Value("Prepend", TP::ETweenAddKind::Prepend);
  registry.Enum<TP::ETweenTargetKind>("TweenPack.ETweenTargetKind")
      .Value("None", TP::ETweenTargetKind::None).Value("SelfPlayer", TP::ETweenTargetKind::SelfPlayer)
      .Value("Npc", TP::ETweenTargetKind::Npc).Value("Camera", TP::ETweenTargetKind::Camera)
      .Value("Door", TP::ETweenTargetKind::Door).Value("Ground", TP::ETweenTargetKind::Ground);
}

}  // namespace qz
