/*
 * Builds the sprite atlas from its JSON asset and answers lookups by atlas and sprite name.
 * Initialize registers the asset type and requests the asset; FromJson creates the sprites, and
 * LoadAtlasCallback indexes them in the static table that Get reads. The table holds weak
 * references, so instance must stay set for the sprites to be found.
 */
#include "textures/QZAtlasManager.h"

#include <stdexcept>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "resources/QZResourceManager.h"
#include "textures/formats/AtlasDescription.h"

namespace qz {

void QZAtlasManager::RegisterAssetType() {
  if (engine::DataAsset::HasType(kAssetType)) return;
  engine::DataAsset::RegisterType(kAssetType, [](const nlohmann::json& data, const engine::AssetResolver& resolve) {
    return std::static_pointer_cast<engine::DataAsset>(FromJson(data, resolve));
  });
}

void QZAtlasManager::Initialize() {
  RegisterAssetType();
  // Cleared before Load, so that it cannot undo the true set by the callback. The old table keeps
  // answering Get until the callback replaces it.
  initialized = false;
  // A missing asset still ends the load: initialized with an empty table.
  QZResourceManager::Load(kAssetName, kLockName, LoadAtlasCallback, {}, WhenAssetMissing::CallWithNone);
}

void QZAtlasManager::LoadAtlasCallback(const std::string&, std::shared_ptr<engine::Object> asset, const AssetArgs&) {
  initialized = true;
  instance.reset();
  spriteTable.clear();
  if (!asset) return;
  instance = std::dynamic_pointer_cast<QZAtlasManager>(asset);
  if (!instance) return;
  // Lists of unequal length are cut to the shorter one, so no name or sprite is read without its
  // partner.
  const std::size_t pairs = std::min(instance->atlasNames.size(), instance->sprites.size());
  for (std::size_t i = 0; i < pairs; ++i) {
    const auto& sprite = instance->sprites[i];
    auto& atlas = spriteTable[instance->atlasNames[i]];
    // try_emplace keeps the first sprite when a name occurs twice in one atlas.
    if (sprite) atlas.try_emplace(sprite->name(), sprite);
  }
}

std::shared_ptr<engine::Sprite> QZAtlasManager::Get(const std::string& atlasName, const std::string& spriteName) {
  auto atlas = spriteTable.find(atlasName);
  if (atlas == spriteTable.end()) return nullptr;
  auto sprite = atlas->second.find(spriteName);
  if (sprite == atlas->second.end()) return nullptr;
  auto alive = sprite->second.lock();
  return engine::Object::IsAlive(alive) ? alive : nullptr;
}

void QZAtlasManager::Add(const std::string& atlasName, std::shared_ptr<engine::Sprite> sprite) {
  atlasNames.push_back(atlasName);
  sprites.push_back(std::move(sprite));
}

std::shared_ptr<engine::Sprite> QZAtlasManager::Item(const std::string&) const { return nullptr; }

std::shared_ptr<QZAtlasManager> QZAtlasManager::FromJson(const nlohmann::json& data,
                                                         const engine::AssetResolver& resolve) {
  // Must come before the lookups below: operator[] on a const json does not check for a missing
  // key or index.
  AtlasDescription::CheckAtlasAsset(data);
  auto atlas = std::make_shared<QZAtlasManager>();
  const auto& names = data["atlasNames"];
  const auto& sprites = data["sprites"];
  for (std::size_t i = 0; i < names.size(); ++i) {
    const auto& entry = sprites[i];
    const auto textureName = entry["texture"].get<std::string>();
    auto texture = std::dynamic_pointer_cast<engine::Texture2D>(resolve ? resolve(textureName) : nullptr);
    const auto spriteName = entry["name"].get<std::string>();
    // One missing texture fails the whole atlas; no partial one is returned.
    if (!texture)
      throw std::runtime_error("Atlas sprite " + spriteName + ": texture " + textureName + " not found");
    const auto rect = AtlasDescription::RectOf(entry);
    auto sprite = engine::Sprite::Create(texture, rect, AtlasDescription::PivotOf(entry));
    // LoadAtlasCallback uses this name as the sprite's key in the table.
    sprite->set_name(spriteName);
    sprite->set_border(AtlasDescription::BorderOf(entry));
    atlas->Add(names[i].get<std::string>(), std::move(sprite));
  }
  return atlas;
}

}  // namespace qz
