#pragma once

#include "engine/Component.h"
#include "engine/ui/Graphic.h"

namespace engine::ui {
class RawImage;
}

namespace qz {

// Lets the raw image on its object take touches only where its texture is
// not mask-coloured: pure black or pure green (red 0, blue 0, green exactly 0
// or 1; alpha is not looked at). A texture that cannot be read is reported
// once, and the mask then removes itself.
class UIRawImageRaycastMask : public engine::Behaviour, public engine::ui::ICanvasRaycastFilter {
 public:
  engine::ui::RawImage* rawImage() const;
  engine::RectTransform* rectTransform() const;

  bool IsRaycastLocationValid(engine::Vector2 screenPoint) const override;

 private:
  bool GiveUp(const std::string& reason) const;

  mutable bool givenUp_ = false;
};

}  // namespace qz
