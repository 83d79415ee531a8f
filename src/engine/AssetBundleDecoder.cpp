#include "engine/AssetBundleDecoder.h"

#include <stdexcept>

#include "engine/Prefab.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"

namespace engine {

namespace {

nlohmann::json ParseJson(const std::string& assetName, std::span<const std::uint8_t> bytes) {
  auto json = nlohmann::json::parse(bytes.begin(), bytes.end(), nullptr, false);
  if (json.is_discarded()) throw std::runtime_error("Asset " + assetName + " is not valid JSON");
  return json;
}

std::shared_ptr<Object> DecodeTexture(const std::string& assetName, std::span<const std::uint8_t> bytes) {
  auto texture = Texture2D::Create(1, 1);
  if (!texture->LoadImage(bytes)) throw std::runtime_error("Asset " + assetName + " is not a PNG picture");
  texture->Apply();
  return texture;
}

}  // namespace

std::shared_ptr<Object> AssetBundleDecoder::Decode(const std::string& assetName, AssetKind kind,
                                                   std::span<const std::uint8_t> bytes, const AssetResolver& resolve) {
  const std::string key = AssetBundleFile::KeyOf(assetName);
  std::shared_ptr<Object> asset;
  switch (kind) {
    case AssetKind::Text:
      asset = std::make_shared<TextAsset>(key, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
      break;
    case AssetKind::Texture:
      asset = DecodeTexture(assetName, bytes);
      break;
    case AssetKind::SceneTemplate:
      asset = std::make_shared<Prefab>(key, ParseJson(assetName, bytes));
      break;
    case AssetKind::Data:
      return DataAsset::Create(key, ParseJson(assetName, bytes), resolve);
    case AssetKind::Sprite:
    case AssetKind::AudioClip:
      throw std::runtime_error("Asset " + assetName + ": " + AssetBundleFile::KindName(kind) + " not supported yet");
  }
  asset->set_name(key);
  return asset;
}

}  // namespace engine
