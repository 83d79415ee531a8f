#pragma once

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine::ui {

// Something the UI draws: a colour and whether pointer rays stop on it.
class Graphic : public Behaviour {
 public:
  Color color() const { return color_; }
  void set_color(Color color) { color_ = color; }
  bool raycastTarget() const { return raycastTarget_; }
  void set_raycastTarget(bool target) { raycastTarget_ = target; }

 private:
  Color color_{1, 1, 1, 1};
  bool raycastTarget_ = true;
};

}  // namespace engine::ui
