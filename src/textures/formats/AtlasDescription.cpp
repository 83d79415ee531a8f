/*
 * Turns authored atlas descriptions into the flat data asset the game loads, and reads sprites
 * back out of it. ConvertBundleAssets drives the packing side: it measures the bundle's pictures,
 * converts each description with ToAtlasAsset, checks the rectangles against those pictures and
 * merges the results into one asset. CheckAtlasAsset applies the same sprite rules to a finished
 * asset. RectOf, BorderOf and PivotOf then index without checks, so they need a sprite that has
 * passed.
 */
#include "textures/formats/AtlasDescription.h"

#include <algorithm>
#include <map>
#include <stdexcept>

#include "engine/ImageCodec.h"


namespace qz {
namespace {

using nlohmann::json;

// The exact count matters: the accessors later index up to count - 1 without looking at the size
// again.
bool IsNumbers(const json& value, std::size_t count) {
  if (!value.is_array() || value.size() != count) return false;
  for (const auto& item : value)
    if (!item.is_number()) return false;
  return true;
}

// An empty string counts as missing. The contains test must come first, because operator[] on a
// const json requires the key to exist.
bool IsText(const json& object, const char* key) {
  return object.contains(key) && object[key].is_string() && !object[key].get<std::string>().empty();
}

// What is wrong with one sprite entry, or the empty text.
std::string SpriteFault(const json& sprite) {
  // The tests run from the outside in, since each lookup relies on the ones before it. Only the
  // first fault is reported.
  if (!sprite.is_object()) return "is not an object";
  if (!IsText(sprite, "name")) return "has no \"name\"";
  if (!sprite.contains("rect") || !IsNumbers(sprite["rect"], 4)) return "needs \"rect\": [x, y, w, h]";
  const auto& rect = sprite["rect"];
  // x and y may be 0 but w and h must be above it: [0, 0, 16, 16] passes and [0, 0, 0, 16] does
  // not. The far edges need the texture's size and are left to CheckAgainstTextures.
  if (rect[0].get<double>() < 0 || rect[1].get<double>() < 0 || !(rect[2].get<double>() > 0) ||
      !(rect[3].get<double>() > 0))
    return "has a \"rect\" outside the texture or of no size";
  // Border and pivot may be left out, but once present they must be well formed. A pivot may lie
  // outside 0 to 1.
  if (sprite.contains("border")) {
    if (!IsNumbers(sprite["border"], 4)) return "needs \"border\": [left, bottom, right, top]";
    for (const auto& side : sprite["border"])
      if (side.get<double>() < 0) return "has a negative \"border\"";
  }
  if (sprite.contains("pivot") && !IsNumbers(sprite["pivot"], 2)) return "needs \"pivot\": [x, y]";
  return {};
}

// Expects a sprite that SpriteFault has accepted. Defaults are written out, so each converted
// entry carries a border and a pivot; other keys of the authored sprite are dropped.
json AssetSprite(const json& sprite, const std::string& texture) {
  json entry{{"name", sprite["name"]}, {"texture", texture}, {"rect", sprite["rect"]}};
  entry["border"] = sprite.contains("border") ? sprite["border"] : json::array({0, 0, 0, 0});
  entry["pivot"] = sprite.contains("pivot") ? sprite["pivot"] : json::array({0.5, 0.5});
  return entry;
}

}  // namespace

json AtlasDescription::ToAtlasAsset(const json& description, std::string_view origin) {
  const std::string where(origin);
  if (!description.is_object() || !description.contains("atlases") || !description["atlases"].is_array())
    throw std::runtime_error(where + ": an atlas description needs \"atlases\": [...]");
  // The two arrays run in parallel: names[i] is the atlas of sprites[i]. Atlas A with two sprites
  // and B with one give [A, A, B]; an atlas without sprites leaves no trace.
  json names = json::array();
  json sprites = json::array();
  for (const auto& atlas : description["atlases"]) {
    if (!atlas.is_object() || !IsText(atlas, "name"))
      throw std::runtime_error(where + ": an atlas has no \"name\"");
    const auto atlasName = atlas["name"].get<std::string>();
    if (!IsText(atlas, "texture")) throw std::runtime_error(where + ": atlas " + atlasName + " names no \"texture\"");
    if (!atlas.contains("sprites") || !atlas["sprites"].is_array())
      throw std::runtime_error(where + ": atlas " + atlasName + " needs \"sprites\": [...]");
    const auto texture = atlas["texture"].get<std::string>();
    std::size_t index = 0;
    for (const auto& sprite : atlas["sprites"]) {
      if (auto fault = SpriteFault(sprite); !fault.empty()) {
        // A sprite without a usable name is reported by its position in its atlas, counted from 0,
        // so the third one is "#2".
        std::string label = sprite.is_object() && IsText(sprite, "name") ? sprite["name"].get<std::string>()
                                                                         : "#" + std::to_string(index);
        throw std::runtime_error(where + ": atlas " + atlasName + ": sprite " + label + " " + fault);
      }
      names.push_back(atlasName);
      sprites.push_back(AssetSprite(sprite, texture));
      ++index;
    }
  }
  return json{{"type", AtlasDescription::kAssetType}, {"atlasNames", names}, {"sprites", sprites}};
}

namespace {

using TextureSizes = std::map<std::string, std::pair<int, int>>;

// The sizes of a bundle's pictures, by asset key.
TextureSizes SizesOfTextures(const std::vector<engine::AssetBundleFile::Input>& assets) {
  TextureSizes sizes;
  for (const auto& asset : assets) {
    if (asset.kind != engine::AssetKind::Texture) continue;
    try {
      auto image = engine::ImageCodec::Decode(asset.data);
      // emplace keeps the first entry, so of two pictures with the same key the earlier one sets
      // the size.
      sizes.emplace(engine::AssetBundleFile::KeyOf(asset.name), std::pair{image.width, image.height});
    } catch (const engine::ImageError&) {
      // Loading reports a picture that cannot be decoded.
    }
  }
  return sizes;
}

// A sprite whose texture is a picture of the same bundle must lie inside it
// (textures of other bundles are checked when the asset is loaded).
void CheckAgainstTextures(const json& sprites, const TextureSizes& sizes, const std::string& origin) {
  for (const auto& sprite : sprites) {
    auto size = sizes.find(sprite["texture"].get<std::string>());
    // No size is known for a texture from another bundle or for a picture that failed to decode,
    // so its sprites pass here.
    if (size == sizes.end()) continue;
    const auto rect = AtlasDescription::RectOf(sprite);
    // Touching the edge is allowed: in a texture 128 wide, x 96 with width 32 ends at 128 and
    // passes, while x 97 ends at 129 and throws.
    if (rect.x + rect.width > static_cast<float>(size->second.first) ||
        rect.y + rect.height > static_cast<float>(size->second.second))
      throw std::runtime_error(origin + ": sprite " + sprite["name"].get<std::string>() + " leaves its texture " +
                               size->first + " of " + std::to_string(size->second.first) + " x " +
                               std::to_string(size->second.second));
  }
}

}  // namespace

void AtlasDescription::ConvertBundleAssets(std::vector<engine::AssetBundleFile::Input>& assets) {
  // Without descriptions the function returns early, which leaves the assets alone and spares
  // decoding each picture.
  const bool hasDescriptions = std::any_of(assets.begin(), assets.end(), [](const auto& asset) {
    return asset.name.ends_with(kExtension);
  });
  if (!hasDescriptions) return;
  // Measured before erase_if, which shifts the elements of assets while it runs.
  const TextureSizes sizes = SizesOfTextures(assets);
  json merged{{"type", kAssetType}, {"atlasNames", json::array()}, {"sprites", json::array()}};
  bool any = false;
  // The predicate does the conversion as well as the choice: returning true drops a description
  // whose sprites have just gone into merged.
  std::erase_if(assets, [&](const engine::AssetBundleFile::Input& asset) {
    if (!asset.name.ends_with(kExtension)) return false;
    // With exceptions off, bad JSON comes back as a discarded value, so the error below can name
    // the asset.
    const auto description = json::parse(asset.data.begin(), asset.data.end(), nullptr, false);
    if (description.is_discarded()) throw std::runtime_error(asset.name + ": an atlas description is JSON");
    const auto converted = ToAtlasAsset(description, asset.name);
    CheckAgainstTextures(converted["sprites"], sizes, asset.name);
    for (const auto& name : converted["atlasNames"]) merged["atlasNames"].push_back(name);
    for (const auto& sprite : converted["sprites"]) merged["sprites"].push_back(sprite);
    any = true;
    return true;
  });
  if (!any) return;
  const std::string text = merged.dump(1);
  // Added only after erase_if is done, as growing the vector inside the predicate would invalidate
  // its iterators.
  assets.push_back({kAssetFileName, engine::AssetKind::Data, std::vector<std::uint8_t>(text.begin(), text.end())});
}

// Throws at the first fault and returns quietly otherwise. The "type" entry is not looked at.
void AtlasDescription::CheckAtlasAsset(const json& asset) {
  if (!asset.is_object() || !asset.contains("atlasNames") || !asset["atlasNames"].is_array() ||
      !asset.contains("sprites") || !asset["sprites"].is_array())
    throw std::runtime_error("Atlas asset needs \"atlasNames\" and \"sprites\" arrays");
  const auto& names = asset["atlasNames"];
  const auto& sprites = asset["sprites"];
  // Equal lengths are what lets the loop below, and readers of the asset, pair both arrays by
  // index.
  if (names.size() != sprites.size())
    throw std::runtime_error("Atlas asset lists " + std::to_string(names.size()) + " atlas names for " +
                             std::to_string(sprites.size()) + " sprites");
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (!names[i].is_string()) throw std::runtime_error("Atlas asset: atlas name #" + std::to_string(i) + " is no text");
    if (auto fault = SpriteFault(sprites[i]); !fault.empty())
      throw std::runtime_error("Atlas asset: sprite #" + std::to_string(i) + " " + fault);
    if (!IsText(sprites[i], "texture"))
      throw std::runtime_error("Atlas asset: sprite #" + std::to_string(i) + " names no \"texture\"");
  }
}

engine::Rect AtlasDescription::RectOf(const json& sprite) {
  const auto& r = sprite["rect"];
  return {r[0].get<float>(), r[1].get<float>(), r[2].get<float>(), r[3].get<float>()};
}

// A missing border gives an empty vector; otherwise the four values keep the array's order: left,
// bottom, right, top.
engine::Vector4 AtlasDescription::BorderOf(const json& sprite) {
  if (!sprite.contains("border")) return {};
  const auto& b = sprite["border"];
  return {b[0].get<float>(), b[1].get<float>(), b[2].get<float>(), b[3].get<float>()};
}

engine::Vector2 AtlasDescription::PivotOf(const json& sprite) {
  if (!sprite.contains("pivot")) return {0.5f, 0.5f};
  return {sprite["pivot"][0].get<float>(), sprite["pivot"][1].get<float>()};
}

}  // namespace qz
