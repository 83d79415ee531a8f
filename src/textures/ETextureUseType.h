#pragma once

#include <cstdint>

namespace qz {

// Which part of the game holds a texture. Only UI means something to the
// texture manager (its pixel budget); the others keep a texture alive until
// their owner lets it go.
enum class ETextureUseType : std::int32_t {
  None = 0,
  UI = 1,
  Scene = 2,
  EffectLight = 3,
  Fight = 4,
  Event = 5,
  Role = 6,
};

}  // namespace qz
