// The sprite assets of asset bundles: any bytes either give a sprite inside
// its texture or throw std::runtime_error.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <stdexcept>
#include <string_view>

#include "engine/AssetBundleDecoder.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"

// Decodes the input as a sprite asset, with a resolver that knows a single texture, "atlas",
// created once and shared by all inputs. A std::runtime_error is an accepted answer; anything else
// must be a sprite whose rectangle lies within that texture.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto texture = engine::Texture2D::Create(64, 32);
  engine::AssetResolver resolve = [](std::string_view name) -> std::shared_ptr<engine::Object> {
    return name == "atlas" ? texture : nullptr;
  };
  std::shared_ptr<engine::Object> asset;
  try {
    asset = engine::AssetBundleDecoder::Decode("fuzz.sprite", engine::AssetKind::Sprite,
                                               std::span<const std::uint8_t>(data, size), resolve);
  } catch (const std::runtime_error&) {
    return 0;
  }
  auto sprite = std::dynamic_pointer_cast<engine::Sprite>(asset);
  if (!sprite) std::abort();
  engine::Rect rect = sprite->rect();
  // Written as a negated conjunction so that a NaN, which fails every comparison, aborts too.
  if (!(rect.x >= 0 && rect.y >= 0 && rect.xMax() <= 64 && rect.yMax() <= 32)) std::abort();
  return 0;
}
