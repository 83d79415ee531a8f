#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/AssetBundleFile.h"
#include "engine/Math.h"

namespace qz {

// The authored form of the UI atlases (a bundle's "*.atlas" file, JSON):
//
//   {"atlases": [{"name": ATLAS, "texture": TEXTURE,
//                 "sprites": [{"name": SPRITE, "rect": [x, y, w, h],
//                              "border": [left, bottom, right, top],
//                              "pivot": [x, y]}...]}...]}
//
// Rectangles are in pixels from the texture's bottom left; border defaults to
// none and pivot to the centre. TEXTURE names a texture asset (its key, the
// file name without extension). `qzpack bundle create` stores it as the data
// asset QZAtlasManager loads (same path, extension ".asset"):
//
//   {"type": "QZAtlasManager", "atlasNames": [ATLAS per sprite],
//    "sprites": [{"name", "texture", "rect", "border", "pivot"} per sprite]}
class AtlasDescription {
 public:
  static constexpr std::string_view kExtension = ".atlas";
  // The data asset's type, and the name of the one asset a bundle gets for
  // all its descriptions.
  static constexpr const char* kAssetType = "QZAtlasManager";
  static constexpr const char* kAssetFileName = "Atlas.asset";

  // Throws std::runtime_error naming origin, the atlas and the sprite at fault.
  static nlohmann::json ToAtlasAsset(const nlohmann::json& description, std::string_view origin);
  static void CheckAtlasAsset(const nlohmann::json& asset);

  // Replaces the descriptions among a bundle's assets (names ending in
  // ".atlas") by the one data asset "Atlas.asset" that lists all their
  // sprites; throws std::runtime_error naming the description at fault.
  static void ConvertBundleAssets(std::vector<engine::AssetBundleFile::Input>& assets);

  static engine::Rect RectOf(const nlohmann::json& sprite);
  static engine::Vector4 BorderOf(const nlohmann::json& sprite);
  static engine::Vector2 PivotOf(const nlohmann::json& sprite);
};

}  // namespace qz
