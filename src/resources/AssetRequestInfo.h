#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lua/binding/LuaValue.h"

namespace engine {
class AssetBundle;
class Object;
}  // namespace engine

namespace qz {

enum class ELoadState : std::int32_t { New = 0, Loading = 1, Loaded = 2, NotFound = 3 };

// Values handed back unchanged to a load's callback.
using AssetArgs = std::vector<LuaValue>;

// Called with the asset's name, the asset (null when absent) and the
// request's arguments. A Lua function handed to the loaders arrives as one.
using QZResourceLoadCallback =
    std::function<void(const std::string& assetName, std::shared_ptr<engine::Object> asset, const AssetArgs& args)>;

// What a queued load does with a handler when it ends without an asset (not
// found in any bundle nor among the built-in resources, or its bundle could
// not be obtained): drop it uncalled, or call it once with no asset.
enum class WhenAssetMissing : std::uint8_t { DropHandler, CallWithNone };

struct AssetRequestHandler {
  QZResourceLoadCallback handler;
  AssetArgs args;
  WhenAssetMissing whenMissing = WhenAssetMissing::DropHandler;
};

// One asset name being loaded, or one bundle in use.
struct AssetRequestInfo {
  AssetRequestInfo(std::string assetName, std::string lockName)
      : assetName(std::move(assetName)), lockName(std::move(lockName)) {}

  ELoadState state = ELoadState::New;
  std::string assetName;  // for a bundle entry: the asset whose request created it
  std::string lockName;   // empty when none was given
  std::shared_ptr<engine::AssetBundle> assetBundle;  // bundle entries only
  std::shared_ptr<engine::Object> resource;
  std::vector<AssetRequestHandler> handlers;
};

}  // namespace qz
