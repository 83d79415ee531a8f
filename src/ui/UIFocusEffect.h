#pragma once

#include <memory>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {
class Material;
}

namespace qz {

// Drives a spotlight material on the image of its object (tutorial
// highlighting) through "_Center" and "_Radius": Play tweens the radius down
// to a highlight around a point in 0.4 s, Reset shows everything again.
class UIFocusEffect : public engine::Behaviour {
 public:
  std::shared_ptr<engine::Material> focusMaterial;
  float maxRaduis = 1000;
  float miniRaduis = 0;

  void Play(engine::Vector3 pos, float hight);
  void Reset();

  void Start() override;
};

}  // namespace qz
