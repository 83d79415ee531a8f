#pragma once

#include <memory>

#include "engine/ui/Graphic.h"

namespace engine {
class Texture2D;
}

namespace engine::ui {

// Shows a texture, or the part of it that uvRect selects (in texture
// coordinates, 0..1 from the bottom left).
class RawImage : public Graphic {
 public:
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture2D> texture);
  Rect uvRect() const { return uvRect_; }
  void set_uvRect(Rect rect);
  std::shared_ptr<Texture2D> mainTexture() const override { return texture_; }
  // Sizes the rectangle to the selected part of the texture, in pixels.
  void SetNativeSize();

 protected:
  void OnPopulateMesh(VertexHelper& vh, const Rect& rect) override;

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine::ui
