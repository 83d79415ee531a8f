#pragma once

#include "engine/Component.h"
#include "engine/ui/VertexHelper.h"

namespace engine::ui {

class Graphic;

// A component that rewrites the mesh of the graphic on its object after the
// graphic built it. Effects run in the order of the object's components.
class BaseMeshEffect : public Behaviour {
 public:
  virtual void ModifyMesh(VertexHelper& vh) = 0;
  // The graphic on the same object, or nullptr.
  Graphic* graphic() const;

  void OnEnable() override;
  void OnDisable() override;

 protected:
  // Asks the graphic to build its mesh again (after a property changed).
  void SetGraphicDirty() const;
};

}  // namespace engine::ui
