#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/ImageCodec.h"

namespace qz {

// Packs loose sprite pictures into atlas textures (stb_rect_pack) and
// describes where each sprite went, in the form AtlasDescription reads.
class AtlasPacker {
 public:
  static constexpr int kMaxSide = 2048;
  static constexpr int kPadding = 2;  // pixels kept free around each sprite

  struct Sprite {
    std::string name;
    engine::DecodedImage image;  // rows top down
  };
  struct Page {
    std::string textureName;     // ATLAS, or ATLAS_1, ATLAS_2 ... when one texture is not enough
    engine::DecodedImage image;  // RGBA32, rows top down, power-of-two sides
  };
  struct Result {
    std::vector<Page> pages;
    nlohmann::json description;  // {"atlases": [...]}, rectangles from each texture's bottom left
  };

  // Throws std::runtime_error for two sprites of one name, or a sprite that
  // no texture of kMaxSide can hold.
  static Result Pack(const std::string& atlasName, const std::vector<Sprite>& sprites);
};

}  // namespace qz
