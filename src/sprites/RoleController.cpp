/*
 * Composes a character from its part pictures and plays it frame by frame into a texture.
 * UpdateJMP must have succeeded once before Update draws or ColorTint has an effect. The setters
 * only change state and set animationTime_ back to 0, which makes the next Update due at once;
 * Update then chooses the animation from that state.
 */
#include "sprites/RoleController.h"

#include "engine/Texture2D.h"
#include "engine/Time.h"
#include "sprites/Jmp.h"
#include "sprites/RolePicManager.h"

namespace qz {

RoleController::RoleController() : colorTable_(VKColor::NewTable()) {}

void RoleController::UpdateJMP() {
  const std::optional<std::vector<int>> everything;
  auto body = RolePicManager::Get(ERolePart::Body, bodyId, everything);
  // Without a body the earlier composite, texture and colours stay in use.
  if (!body) return;
  auto composite = Jmp::Combine({body, RolePicManager::Get(ERolePart::Hair, hairId, everything),
                                 RolePicManager::Get(ERolePart::Helm, helmId, everything),
                                 RolePicManager::Get(ERolePart::Wrist, wristId, everything),
                                 RolePicManager::Get(ERolePart::Boots, bootsId, everything),
                                 RolePicManager::Get(ERolePart::Clothes, clothesId, everything),
                                 RolePicManager::Get(ERolePart::Weapon, weaponId, everything)});
  if (!composite) return;
  jmp_ = std::move(composite);
  // Takes over the new picture's colours by value, which drops tints made before; ColorTint must
  // be called again to restore them.
  VKColor::Copy(jmp_->colorTable, colorTable_);
  if (texture_) engine::Object::Destroy(texture_);
  texture_ = engine::Texture2D::Create(jmp_->width(), jmp_->height(), engine::TextureFormat::RGB24, false);
  texture_->set_filterMode(engine::FilterMode::Point);
}

int RoleController::ChooseAnimationId() const {
  const int d = direction_;
  if (inBattle_) {
    if (isDead_) return 26 + d;
    if (isJumping_) return 32 + d;
    switch (animationTrigger_) {
      case EAnimationTrigger::Block: return 28 + d;
      case EAnimationTrigger::Hit: return 30 + d;
      case EAnimationTrigger::OneHandAttack: return 34 + d;
      case EAnimationTrigger::TwoHandAttack: return 38 + d;
      case EAnimationTrigger::MagicAttack: return 42 + d;
      case EAnimationTrigger::RangeAttack: return 44 + d;
      default: return 16 + d;
    }
  }
  // Halving makes two neighbouring directions share one id: 4 and 5 both give 48. Sitting goes
  // before riding, riding before moving, and Hello shows only when none of them is set.
  if (isSitting_) return 46 + d / 2;
  if (isRiding_) return 18 + d;
  if (isMoving_) return d;
  if (animationTrigger_ == EAnimationTrigger::Hello) return 50 + d;
  return 8 + d;
}

void RoleController::Update() {
  const double now = engine::Time::time();
  if (now < animationTime_) return;
  animationTime_ = now + frameInterval;
  animationId_ = ChooseAnimationId();
  if (!jmp_ || !texture_) return;
  jmp_->Draw(*texture_, colorTable_, animationId_, animationFrame_);
  ++animationFrame_;
  // The frame just drawn was the last one, so the trigger has played once and the state flags
  // decide again. While isDead_ is set the frame number is not rewound.
  if (animationFrame_ >= jmp_->GetAnimationFrameCount(animationId_)) {
    animationTrigger_ = EAnimationTrigger::None;
    if (!isDead_) animationFrame_ = 0;
  }
}

void RoleController::ColorTint(int colorPart, int tintR, int tintG, int tintB) {
  if (!jmp_) return;
  VKColor::Tint(colorTable_, jmp_->colorTable, colorPart, tintR, tintG, tintB);
}

void RoleController::SetFlag(bool& flag, bool value) {
  // Setting a flag to the value it has must not restart the animation.
  if (flag == value) return;
  flag = value;
  animationFrame_ = 0;
  animationTime_ = 0;
}

void RoleController::SetDirection(int direction) {
  if (direction_ == direction) return;
  // The frame number is kept, so a turn continues the animation where it was.
  direction_ = direction;
  animationTime_ = 0;
}

void RoleController::Trigger(EAnimationTrigger trigger) {
  animationTrigger_ = trigger;
  animationFrame_ = 0;
  animationTime_ = 0;
}

}  // namespace qz
