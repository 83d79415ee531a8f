#pragma once

#include <memory>

#include "engine/ui/Graphic.h"

namespace engine {
class Texture2D;
}

namespace engine::ui {

// Shows a texture, or the part of it that uvRect selects.
class RawImage final : public Graphic {
 public:
  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  void set_texture(std::shared_ptr<Texture2D> texture) { texture_ = std::move(texture); }
  Rect uvRect() const { return uvRect_; }
  void set_uvRect(Rect rect) { uvRect_ = rect; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect uvRect_{0, 0, 1, 1};
};

}  // namespace engine::ui
