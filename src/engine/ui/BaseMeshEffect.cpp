/*
 * Ties a mesh effect to the graphic on its object and has that graphic rebuild its vertices when
 * the effect is switched on or off.
 */
#include "engine/ui/BaseMeshEffect.h"

#include "engine/GameObject.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {

Graphic* BaseMeshEffect::graphic() const {
  GameObject* object = gameObject();
  return object ? object->GetComponent<Graphic>() : nullptr;
}

void BaseMeshEffect::SetGraphicDirty() const {
  if (Graphic* target = graphic()) target->SetVerticesDirty();
}

void BaseMeshEffect::OnEnable() { SetGraphicDirty(); }
void BaseMeshEffect::OnDisable() { SetGraphicDirty(); }

}  // namespace engine::ui
