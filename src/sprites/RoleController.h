#pragma once

#include <cstdint>
#include <memory>

#include "sprites/VKColor.h"

namespace engine {
class Texture2D;
}

namespace qz {

class Jmp;

enum class EAnimationTrigger : int {
  None = 0,
  Hello = 1,
  Block = 2,
  Hit = 3,
  OneHandAttack = 4,
  TwoHandAttack = 5,
  MagicAttack = 6,
  RangeAttack = 7,
};

// Plays one composed character into its own RGB24 texture on the CPU: the
// animation follows the state flags, the facing and a one-shot trigger, and
// the next frame is drawn every 0.2 s. Tints go into a private copy of the
// colour table, so they never accumulate.
class RoleController {
 public:
  static constexpr double frameInterval = 0.2;

  RoleController();

  void UpdateJMP();
  // The per-frame step: draws the next frame when it is due.
  void Update();
  void ColorTint(int colorPart, int tintR, int tintG, int tintB);

  // The animation id the state, the facing and the trigger choose.
  int ChooseAnimationId() const;

  void SetInBattle(bool value) { SetFlag(inBattle_, value); }
  void SetIsDead(bool value) { SetFlag(isDead_, value); }
  void SetIsRiding(bool value) { SetFlag(isRiding_, value); }
  void SetIsMoving(bool value) { SetFlag(isMoving_, value); }
  void SetIsSitting(bool value) { SetFlag(isSitting_, value); }
  void SetIsJumping(bool value) { SetFlag(isJumping_, value); }
  void SetDirection(int direction);
  void Hello() { Trigger(EAnimationTrigger::Hello); }
  void Block() { Trigger(EAnimationTrigger::Block); }
  void Hit() { Trigger(EAnimationTrigger::Hit); }
  void OneHandAttack() { Trigger(EAnimationTrigger::OneHandAttack); }
  void TwoHandAttack() { Trigger(EAnimationTrigger::TwoHandAttack); }
  void MagicAttack() { Trigger(EAnimationTrigger::MagicAttack); }
  void RangeAttack() { Trigger(EAnimationTrigger::RangeAttack); }

  const std::shared_ptr<engine::Texture2D>& texture() const { return texture_; }
  const std::shared_ptr<Jmp>& jmp() const { return jmp_; }
  const ColorTable& colorTable() const { return colorTable_; }
  int animationId() const { return animationId_; }
  int animationFrame() const { return animationFrame_; }
  double animationTime() const { return animationTime_; }
  EAnimationTrigger animationTrigger() const { return animationTrigger_; }
  int direction() const { return direction_; }
  bool inBattle() const { return inBattle_; }
  bool isDead() const { return isDead_; }
  bool isJumping() const { return isJumping_; }
  bool isRiding() const { return isRiding_; }
  bool isMoving() const { return isMoving_; }
  bool isSitting() const { return isSitting_; }

  std::uint16_t bodyId = 0;
  std::uint16_t hairId = 0;
  std::uint16_t clothesId = 0;
  std::uint16_t helmId = 0;
  std::uint16_t wristId = 0;
  std::uint16_t bootsId = 0;
  std::uint16_t weaponId = 0;

 private:
  void SetFlag(bool& flag, bool value);
  void Trigger(EAnimationTrigger trigger);

  std::shared_ptr<Jmp> jmp_;
  ColorTable colorTable_;
  std::shared_ptr<engine::Texture2D> texture_;
  int animationId_ = 0;
  int animationFrame_ = 0;
  double animationTime_ = 0;
  int direction_ = 0;
  EAnimationTrigger animationTrigger_ = EAnimationTrigger::None;
  bool inBattle_ = false;
  bool isDead_ = false;
  bool isJumping_ = false;
  bool isRiding_ = false;
  bool isMoving_ = false;
  bool isSitting_ = false;
};

}  // namespace qz
