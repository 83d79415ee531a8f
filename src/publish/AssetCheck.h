#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

#include "engine/AssetBundleFile.h"

namespace qz {

// Checks, before a bundle is built, that an asset's bytes are what its kind
// says: a PNG picture for a texture, a RIFF WAVE file for an audio clip, a
// JSON object for a sprite, a scene template or a data asset (text is
// anything). Throws std::runtime_error naming the file and what is wrong.
class AssetCheck {
 public:
  static void Check(const std::filesystem::path& file, engine::AssetKind kind, std::span<const std::uint8_t> bytes);
};

}  // namespace qz
