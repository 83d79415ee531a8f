/*
 * Keeps one process-wide table from type names to factories and makes each asset by looking up its
 * JSON's "type" there, so a type must be registered before Create meets it.
 */
#include "engine/DataAsset.h"

#include <map>
#include <stdexcept>

namespace engine {

namespace {

std::map<std::string, DataAsset::Factory, std::less<>>& Factories() {
  static std::map<std::string, DataAsset::Factory, std::less<>> factories;
  return factories;
}

}  // namespace

// Registering a type again replaces its factory.
void DataAsset::RegisterType(const std::string& type, Factory factory) { Factories()[type] = std::move(factory); }

bool DataAsset::HasType(const std::string& type) { return Factories().contains(type); }

std::shared_ptr<DataAsset> DataAsset::Create(const std::string& name, const nlohmann::json& data,
                                             const AssetResolver& resolve) {
  // The order of the tests matters: a const json may not be indexed by a missing key.
  if (!data.is_object() || !data.contains("type") || !data["type"].is_string())
    throw std::runtime_error("Data asset " + name + " has no \"type\" text");
  const auto type = data["type"].get<std::string>();
  auto factory = Factories().find(type);
  if (factory == Factories().end()) throw std::runtime_error("Data asset " + name + " has unknown type " + type);
  auto asset = factory->second(data, resolve);
  if (!asset) throw std::runtime_error("Data asset " + name + " of type " + type + " could not be made");
  // The factory isn't handed the name, so it is set here.
  asset->set_name(name);
  return asset;
}

}  // namespace engine
