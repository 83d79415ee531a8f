#pragma once

#include <memory>

#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/Texture2D.h"

namespace engine {

// A rectangle of a texture, in pixels from the texture's bottom left, with a
// pivot given as a fraction of the rectangle (0.5, 0.5 is its centre).
class Sprite : public Object {
 public:
  // Throws TextureError when the texture is missing or the rectangle leaves it.
  static std::shared_ptr<Sprite> Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot = {0.5f, 0.5f},
                                        float pixelsPerUnit = 100.0f);
  Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit);

  const std::shared_ptr<Texture2D>& texture() const { return texture_; }
  Rect rect() const { return rect_; }
  Rect textureRect() const { return rect_; }
  // Normalised pivot, and the same in pixels from the rectangle's corner.
  Vector2 pivot() const { return pivot_; }
  Vector2 pivotInPixels() const { return {pivot_.x * rect_.width, pivot_.y * rect_.height}; }
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Widths of the fixed edges for nine-slice drawing, in pixels: left,
  // bottom, right, top (x, y, z, w). Zero by default.
  Vector4 border() const { return border_; }
  void set_border(Vector4 border) { border_ = border; }

 private:
  std::shared_ptr<Texture2D> texture_;
  Rect rect_;
  Vector2 pivot_;
  float pixelsPerUnit_;
  Vector4 border_{};
};

}  // namespace engine
