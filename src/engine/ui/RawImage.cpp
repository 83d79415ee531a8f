/*
 * Draws its texture as a single quad: each corner of the rectangle takes the matching corner of
 * uvRect, and a setter marks the vertices dirty only when the value really changes.
 */
#include "engine/ui/RawImage.h"

#include <array>

#include "engine/Texture2D.h"
#include "engine/Transform.h"

namespace engine::ui {

void RawImage::set_texture(std::shared_ptr<Texture2D> texture) {
  if (texture == texture_) return;
  texture_ = std::move(texture);
  SetVerticesDirty();
}

void RawImage::set_uvRect(Rect rect) {
  if (rect == uvRect_) return;
  uvRect_ = rect;
  SetVerticesDirty();
}

void RawImage::SetNativeSize() {
  RectTransform* rect = rectTransform();
  if (!texture_ || rect == nullptr) return;
  // Once both anchors coincide, sizeDelta is the size itself and not a difference from the
  // parent's span. A 256 by 128 texture with uvRect 0.5 wide and 1 high becomes 128 by 128.
  rect->set_anchorMax(rect->anchorMin());
  rect->set_sizeDelta({texture_->width() * uvRect_.width, texture_->height() * uvRect_.height});
  SetAllDirty();
}

void RawImage::OnPopulateMesh(VertexHelper& vh, const Rect& r) {
  Color32 c = ToColor32(color());
  Rect uv = uvRect_;
  std::array<UIVertex, 4> quad = {UIVertex{{r.xMin(), r.yMin(), 0}, c, {uv.xMin(), uv.yMin()}, {}},
                                  UIVertex{{r.xMin(), r.yMax(), 0}, c, {uv.xMin(), uv.yMax()}, {}},
                                  UIVertex{{r.xMax(), r.yMax(), 0}, c, {uv.xMax(), uv.yMax()}, {}},
                                  UIVertex{{r.xMax(), r.yMin(), 0}, c, {uv.xMax(), uv.yMin()}, {}}};
  vh.AddUIVertexQuad(quad);
}

}  // namespace engine::ui
