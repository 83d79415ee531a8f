#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/AssetBundleFile.h"
#include "engine/DataAsset.h"
#include "engine/Object.h"

namespace engine {

// Turns the stored bytes of one asset into its engine object, named after the
// asset's key: a TextAsset, a Texture2D (PNG), a Sprite (JSON naming its
// texture), an AudioClip (WAV), a Prefab (JSON) or a DataAsset (JSON). Shared
// by the asset bundles and the built-in resources.
class AssetBundleDecoder {
 public:
  // Throws std::runtime_error naming the asset when the bytes are not a valid
  // asset of that kind or a sprite's texture cannot be found.
  static std::shared_ptr<Object> Decode(const std::string& assetName, AssetKind kind,
                                        std::span<const std::uint8_t> bytes, const AssetResolver& resolve);
};

}  // namespace engine
