#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace qz {

// One engine asset bundle in a bundle list: what it is called, its checksum
// and size, the assets inside it and the bundles it needs.
class BundleInfo {
 public:
  BundleInfo() = default;
  BundleInfo(std::string name, std::string path, std::int64_t crc, std::int64_t size, bool late,
             std::vector<std::string> assets, std::vector<std::string> dependencies);

  std::string name;  // without extension; the key under which it is listed
  std::string path;  // path in the packaging project
  std::int64_t crc = 0;
  std::int64_t size = 0;
  bool late = false;
  std::vector<std::string> assets;
  std::vector<std::string> dependencies;

  // The announced size as the loaders count it: its low 32 bits, signed.
  std::int32_t size32() const { return static_cast<std::int32_t>(static_cast<std::uint32_t>(size)); }

  // {"name", "path", "crc", "size", "late", "assets", "dependencies"} in this order.
  nlohmann::ordered_json ToJson() const;
  // Accepts any member order; a missing member keeps its default. Throws
  // std::runtime_error naming the member when one has the wrong type.
  static BundleInfo FromJson(const nlohmann::json& json);

  bool operator==(const BundleInfo&) const = default;
};

}  // namespace qz
