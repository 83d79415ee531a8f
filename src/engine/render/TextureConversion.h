#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/TextureFormat.h"

namespace engine::render {

// CPU conversion of the texture formats GL has no upload for.
class TextureConversion {
 public:
  // Level 0 of width x height pixels in format as RGBA8 bytes (rows as they
  // were); the same colours as Texture2D::GetPixels32 gives, plus YUY2
  // (BT.601) and RGB9e5. Throws std::invalid_argument for another format or
  // too few bytes.
  static std::vector<std::uint8_t> ToRgba8(TextureFormat format, std::span<const std::uint8_t> bytes, int width,
                                           int height);

  // Size x size RGBA8 pixels of magenta and black one-pixel squares: what a
  // texture in a format the context cannot show looks like.
  static std::vector<std::uint8_t> Checkerboard(int size);
};

}  // namespace engine::render
