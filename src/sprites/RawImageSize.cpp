/*
 * Fits a RawImage's layout rectangle to its texture or moves it, working through the RectTransform
 * of the widget's game object and changing nothing when there is none.
 */
#include "sprites/RawImageSize.h"

#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/ui/RawImage.h"

namespace qz {

namespace {
engine::RectTransform* RectOf(engine::ui::RawImage& widget) {
  engine::GameObject* object = widget.gameObject();
  return object ? object->rectTransform() : nullptr;
}
}  // namespace

void SetNativeSize(engine::ui::RawImage& widget) {
  engine::RectTransform* rect = RectOf(widget);
  const auto& texture = widget.texture();
  if (!rect || !texture) return;
  const engine::Rect uv = widget.uvRect();
  // A 256 x 128 texture shown with a UV width of 0.5 and height of 1 gives 128 x 128.
  rect->set_sizeDelta({static_cast<float>(texture->width()) * uv.width, static_cast<float>(texture->height()) * uv.height});
}

void SetAnchoredPosition(engine::ui::RawImage& widget, engine::Vector2 position) {
  if (engine::RectTransform* rect = RectOf(widget)) rect->set_anchoredPosition(position);
}

}  // namespace qz
