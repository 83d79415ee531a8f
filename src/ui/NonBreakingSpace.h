#pragma once

#include "engine/Component.h"

namespace engine::ui {
class Text;
}

namespace qz {

// Keeps the text on its object free of ordinary spaces: each one becomes a
// no-break space (U+00A0) whenever the text changes, so lines never break there.
class NonBreakingSpace : public engine::Behaviour {
 public:
  static constexpr const char* no_breaking_space = "\u00A0";

  void Awake() override;

 private:
  void Replace();

  engine::ui::Text* text_ = nullptr;
};

}  // namespace qz
