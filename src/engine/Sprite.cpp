/*
 * Builds sprites and refuses bad input in the constructor, so both Create and direct construction
 * enforce the same rules.
 */
#include "engine/Sprite.h"

#include <string>

namespace engine {
namespace {

std::string Describe(Rect rect) {
  return "(" + std::to_string(rect.x) + ", " + std::to_string(rect.y) + ", " + std::to_string(rect.width) + " x " +
         std::to_string(rect.height) + ")";
}

}  // namespace

std::shared_ptr<Sprite> Sprite::Create(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot,
                                       float pixelsPerUnit) {
  return std::make_shared<Sprite>(std::move(texture), rect, pivot, pixelsPerUnit);
}

Sprite::Sprite(std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit)
    : texture_(std::move(texture)), rect_(rect), pivot_(pivot), pixelsPerUnit_(pixelsPerUnit) {
  // Tests the member because the parameter has been moved from, and comes first because the checks
  // below dereference the texture.
  if (!texture_) throw TextureError("sprite " + Describe(rect) + " has no texture");
  // Touching the texture's edges is allowed, and so is a zero size. A NaN field fails its
  // comparison and counts as outside.
  bool inside = rect.x >= 0 && rect.y >= 0 && rect.width >= 0 && rect.height >= 0 &&
                rect.xMax() <= static_cast<float>(texture_->width()) &&
                rect.yMax() <= static_cast<float>(texture_->height());
  if (!inside) {
    throw TextureError("sprite rectangle " + Describe(rect) + " leaves its " + std::to_string(texture_->width()) +
                       " x " + std::to_string(texture_->height()) + " texture");
  }
  // Written as a negation so that NaN is refused as well as zero and negative values.
  if (!(pixelsPerUnit > 0)) throw TextureError("sprite pixels per unit must be positive");
}

}  // namespace engine
