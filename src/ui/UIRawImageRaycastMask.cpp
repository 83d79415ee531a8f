/*
 * Decides for each touch whether the raw image takes it, by reading the one texel under the touch.
 * The screen point becomes a place on the rectangle, then passes through the image's texture
 * rectangle into pixel coordinates, and the colour found there is compared with the mask colours.
 * A failed read sets a flag that makes later queries accept every point.
 */
#include "ui/UIRawImageRaycastMask.h"

#include <cmath>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/UIGeometry.h"

namespace qz {

engine::ui::RawImage* UIRawImageRaycastMask::rawImage() const { return gameObject()->GetComponent<engine::ui::RawImage>(); }

engine::RectTransform* UIRawImageRaycastMask::rectTransform() const { return gameObject()->rectTransform(); }

// Returns false so that the touch that met the problem is rejected; the flag is set before the
// destruction, so later queries already pass.
bool UIRawImageRaycastMask::GiveUp(const std::string& reason) const {
  givenUp_ = true;
  engine::Debug::LogError(
      "Mask texture not readable, set your sprite to Texture Type 'Advanced' and check 'Read/Write Enabled'\n" + reason);
  engine::Object::Destroy(const_cast<UIRawImageRaycastMask*>(this));
  return false;
}

bool UIRawImageRaycastMask::IsRaycastLocationValid(engine::Vector2 screenPoint) const {
  // Once removed, the plain raw image decides.
  if (givenUp_) return true;
  engine::ui::RawImage* image = rawImage();
  engine::RectTransform* rect = rectTransform();
  if (image == nullptr || rect == nullptr || image->texture() == nullptr) return false;
  engine::Vector2 local;
  if (!engine::ui::PlacementOf(*rect).toCanvas.Invert(screenPoint, local)) return false;
  engine::Rect area = rect->rect();
  if (area.width == 0 || area.height == 0) return false;
  // local is measured from the pivot: width 200, pivot 0.5 and local.x 50 give (50 + 100) / 200 =
  // 0.75.
  float u = (local.x + rect->pivot().x * area.width) / area.width;
  float v = (local.y + rect->pivot().y * area.height) / area.height;
  const engine::Texture2D& texture = *image->texture();
  engine::Rect uv = image->uvRect();
  // With u 0.75, a texture 256 wide and a uv rectangle of x 0.5 and width 0.5, px is 96 + 128 =
  // 224.
  auto px = static_cast<int>(std::floor(uv.width * static_cast<float>(texture.width()) * u +
                                        uv.x * static_cast<float>(texture.width())));
  auto py = static_cast<int>(std::floor(uv.height * static_cast<float>(texture.height()) * v +
                                        uv.y * static_cast<float>(texture.height())));
  if (!texture.isReadable()) return GiveUp("Texture '" + texture.name() + "' is not readable");
  engine::Color texel;
  try {
    texel = texture.GetPixel(px, py);
  } catch (const std::exception& failure) {
    return GiveUp(failure.what());
  }
  bool masked = texel.r == 0 && texel.b == 0 && (texel.g == 0 || texel.g == 1);
  return !masked;
}

}  // namespace qz
