#pragma once

#include "engine/ui/BaseMeshEffect.h"

namespace engine {
class RectTransform;
namespace ui {
class Text;
}
}  // namespace engine

namespace qz {

// Measures the width of its text's mesh at every build; past font size ×
// charecterLimit it squeezes the text horizontally (about its pivot) to that
// width. With fitWidth the rectangle's width follows the measured width on
// the next frame.
class UITextBestFit : public engine::ui::BaseMeshEffect {
 public:
  int charecterLimit = 0;  // 0 or less: no limit
  bool fitWidth = false;
  float currentWidth = -1;  // -1: nothing measured since the last frame

  void Awake() override;
  void Update() override;
  void ModifyMesh(engine::ui::VertexHelper& vh) override;

 private:
  engine::ui::Text* text_ = nullptr;
  engine::RectTransform* rectTransform_ = nullptr;
};

}  // namespace qz
