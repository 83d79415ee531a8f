/*
 * Runs the parser that fits the asset's kind over its bytes and drops the result: an asset passes
 * when nothing is thrown. Whatever a parser throws is caught in one place and thrown again with
 * the file's path and kind in front.
 */
#include "publish/AssetCheck.h"

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "engine/AssetBundleDecoder.h"
#include "engine/ImageCodec.h"

namespace qz {
namespace {

void CheckJsonObject(std::span<const std::uint8_t> bytes) {
  const auto json = nlohmann::json::parse(bytes.begin(), bytes.end());
  // Valid JSON such as [1] or 3 parses but is still refused, while {} passes.
  if (!json.is_object()) throw std::runtime_error("it holds JSON, but not one object");
}

}  // namespace

void AssetCheck::Check(const std::filesystem::path& file, engine::AssetKind kind, std::span<const std::uint8_t> bytes) {
  using engine::AssetKind;
  try {
    switch (kind) {
      case AssetKind::Text: return;
      case AssetKind::Texture: engine::ImageCodec::DecodePng(bytes); return;
      case AssetKind::AudioClip: engine::AssetBundleDecoder::Decode(file.filename().string(), kind, bytes, {}); return;
      case AssetKind::Sprite:
      case AssetKind::SceneTemplate:
      case AssetKind::Data: CheckJsonObject(bytes); return;
    }
  } catch (const std::exception& failure) {
    throw std::runtime_error(file.string() + " is not a valid " + engine::AssetBundleFile::KindName(kind) + " asset: " +
                             failure.what());
  }
}

}  // namespace qz
