/*
 * Measures the horizontal extent of each text mesh, narrows it when it exceeds the limit and
 * leaves the width for Update, which may resize the rectangle. currentWidth links the two:
 * ModifyMesh sets it to 0 or more, and Update resets it to -1 so that a measurement is applied
 * once.
 */
#include "ui/UITextBestFit.h"

#include <algorithm>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Transform.h"
#include "engine/ui/Text.h"

namespace qz {

void UITextBestFit::Awake() {
  text_ = gameObject()->GetComponent<engine::ui::Text>();
  rectTransform_ = gameObject()->rectTransform();
}

void UITextBestFit::ModifyMesh(engine::ui::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<engine::ui::UIVertex> verts;
  vh.GetUIVertexStream(verts);
  currentWidth = 0;
  if (!verts.empty()) {
    auto [low, high] = std::minmax_element(verts.begin(), verts.end(), [](const auto& a, const auto& b) {
      return a.position.x < b.position.x;
    });
    currentWidth = high->position.x - low->position.x;
  }
  if (!text_) text_ = gameObject()->GetComponent<engine::ui::Text>();
  float limit = text_ ? static_cast<float>(text_->fontSize() * charecterLimit) : 0;
  if (charecterLimit > 0 && currentWidth > limit) {
    // Font size 20 and charecterLimit 5 allow 100; a mesh 125 wide is scaled by 0.8.
    float squeeze = limit / currentWidth;
    for (auto& v : verts) v.position.x *= squeeze;
    currentWidth = limit;
  }
  vh.Clear();
  vh.AddUIVertexTriangleStream(verts);
}

void UITextBestFit::Update() {
  if (currentWidth < 0) return;
  if (fitWidth && rectTransform_) rectTransform_->SetSizeWithCurrentAnchors(0, currentWidth);
  currentWidth = -1;
}

}  // namespace qz
