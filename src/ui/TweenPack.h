#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/tween/Sequence.h"
#include "engine/tween/Tweener.h"

namespace engine {
class Transform;
}

namespace qz {

// The scripts' cut-scene steps on the tween engine: each creates one tween
// with the default ease, adds it to a sequence as the add kind says and
// returns it. Nothing starts here: sequences from GetEmptySequence are paused
// until the script plays them.
class TweenPack {
 public:
  enum class ETweenAddKind { Append = 1, Join = 2, Prepend = 3 };
  enum class ETweenActionKind { None = 0, DOMove = 1, DORotate = 2, DOLookAt = 3, DOShake = 4, DOEmpty = 5 };
  enum class ETweenTargetKind { None = 0, SelfPlayer = 1, Npc = 2, Camera = 3, Door = 4, Ground = 5 };
  enum class ETweenActionCustomKind { None = 0, Talk = 1, Visible = 2, PathMove = 3, Position = 4, Emoji = 5 };

  using TweenPtr = engine::tween::TweenPtr;
  using SequencePtr = std::shared_ptr<engine::tween::Sequence>;

  static void Init();
  static TweenPtr GetEmptyTween(float EmptyValue, float duration);
  static SequencePtr GetEmptySequence();
  static TweenPtr DoCountingTime(const SequencePtr& seq, float duration, float EmptyValue, ETweenAddKind addkind);
  static TweenPtr DoLocalMove(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos, float duration,
                              int kind);
  static TweenPtr DoMove(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos, float duration,
                         int kind);
  static TweenPtr DoRotate(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 eulerAngle,
                           float duration, int kind);
  static TweenPtr DoShake(const SequencePtr& seq, engine::Transform& trans, float duration, engine::Vector3 strength,
                          int vibrato, int randomness, int kind);
  static TweenPtr DoLookAt(const SequencePtr& seq, engine::Transform& trans, engine::Vector3 pos, float duration,
                           int kind);

 private:
  // kind 1 appends, 2 joins, anything else prepends.
  static void Add(const SequencePtr& seq, const TweenPtr& tween, int kind);
};

}  // namespace qz
