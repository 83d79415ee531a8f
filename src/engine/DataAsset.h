#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/Object.h"

namespace engine {

// Finds another asset by name for a data asset that refers to it (the same
// bundle first, then the other loaded bundles); null when there is none.
using AssetResolver = std::function<std::shared_ptr<Object>(std::string_view name)>;

// Base of the data assets: records authored offline as JSON
//   {"type": "QZAtlasManager", ...}
// and made by the factory registered for their type.
class DataAsset : public Object {
 public:
  using Factory = std::function<std::shared_ptr<DataAsset>(const nlohmann::json& data, const AssetResolver& resolve)>;

  using Object::Object;

  static void RegisterType(const std::string& type, Factory factory);
  static bool HasType(const std::string& type);
  // Makes the asset; throws std::runtime_error naming the asset when the type
  // is missing or unknown, or the factory fails.
  static std::shared_ptr<DataAsset> Create(const std::string& name, const nlohmann::json& data,
                                           const AssetResolver& resolve);
};

}  // namespace engine
