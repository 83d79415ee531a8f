#pragma once

#include <memory>

#include "engine/Component.h"

namespace engine::ui {
class Font;
}

namespace qz {

// Repairs the labels of a font whose glyph texture was rebuilt: once per
// frame, after the frame's updates, every active text of that font builds
// its glyphs again.
class DynamicFontChecker : public engine::Behaviour {
 public:
  DynamicFontChecker();
  ~DynamicFontChecker() override;

  bool isDirty = false;
  std::weak_ptr<engine::ui::Font> dirtyFont;

  void LateUpdate() override;

 private:
  int listener_ = 0;
};

}  // namespace qz
