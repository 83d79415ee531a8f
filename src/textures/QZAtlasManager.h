#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/DataAsset.h"
#include "resources/AssetRequestInfo.h"
#include "textures/formats/AtlasDescription.h"

namespace engine {
class Sprite;
}

namespace qz {

// The UI sprite atlases: the data asset "Atlas" lists sprites with the atlas
// each belongs to (position i of both lists is one pair); once it is loaded,
// sprites are looked up by atlas name and sprite name. Main thread only.
class QZAtlasManager : public engine::DataAsset {
 public:
  // The data asset type bundles name in their ".asset" JSON.
  static constexpr const char* kAssetType = AtlasDescription::kAssetType;
  static constexpr const char* kAssetName = "Atlas";
  static constexpr const char* kLockName = "UI";

  std::vector<std::string> atlasNames;
  std::vector<std::shared_ptr<engine::Sprite>> sprites;

  static inline bool initialized = false;
  static inline std::shared_ptr<QZAtlasManager> instance;
  // Atlas name -> sprite name -> sprite (owned by instance).
  static inline std::map<std::string, std::map<std::string, std::weak_ptr<engine::Sprite>>> spriteTable;

  // Asks the resource manager's request queue for "Atlas" under the lock "UI".
  static void Initialize();
  static void LoadAtlasCallback(const std::string& assetName, std::shared_ptr<engine::Object> asset,
                                const AssetArgs& parameters);
  static std::shared_ptr<engine::Sprite> Get(const std::string& atlasName, const std::string& spriteName);

  void Add(const std::string& atlasName, std::shared_ptr<engine::Sprite> sprite);
  // The indexer by sprite name: always none.
  std::shared_ptr<engine::Sprite> Item(const std::string& spriteName) const;

  // Makes bundles able to hold the asset (idempotent).
  static void RegisterAssetType();
  // The asset of its JSON form:
  //   {"type": "QZAtlasManager", "atlasNames": [ATLAS...],
  //    "sprites": [{"name", "texture", "rect": [x, y, w, h], "border": [l, b, r, t], "pivot": [x, y]}...]}
  // Textures are found through resolve; throws std::runtime_error naming the fault.
  static std::shared_ptr<QZAtlasManager> FromJson(const nlohmann::json& data, const engine::AssetResolver& resolve);
};

}  // namespace qz
