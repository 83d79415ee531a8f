/*
 * Animates two shader values of a graphic's material. Start fetches the material and opens the
 * radius fully, Play moves the centre at once and tweens the radius, and Reset restores the
 * opening state; without a material, Play and Reset do nothing.
 */
#include "ui/UIFocusEffect.h"

#include "engine/GameObject.h"
#include "engine/Material.h"
#include "engine/tween/TweenShortcuts.h"
#include "engine/ui/Graphic.h"

namespace qz {

void UIFocusEffect::Start() {
  if (auto* image = gameObject()->GetComponent<engine::ui::Graphic>()) focusMaterial = image->material();
  if (!focusMaterial) return;
  focusMaterial->SetFloat("_Radius", maxRaduis);
  focusMaterial->SetVector("_Center", {0, 0, 0, 0});
}

void UIFocusEffect::Play(engine::Vector3 pos, float hight) {
  if (!focusMaterial) return;
  miniRaduis = hight;
  focusMaterial->SetVector("_Center", {pos.x, pos.y, pos.z, 0});
  engine::tween::DOFloat(*focusMaterial, miniRaduis, "_Radius", 0.4f);
}

void UIFocusEffect::Reset() {
  if (!focusMaterial) return;
  // The radius tween has to stop first, or its next step would overwrite the radius set below.
  engine::tween::Tweens::Pause(focusMaterial.get());
  focusMaterial->SetFloat("_Radius", maxRaduis);
  focusMaterial->SetVector("_Center", {0, 0, 0, 0});
}

}  // namespace qz
