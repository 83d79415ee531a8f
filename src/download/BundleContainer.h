#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

#include "download/BundleInfo.h"

namespace qz {

// A bundle list: the version of a set of engine asset bundles and one
// BundleInfo per bundle, by name. Its JSON form (the server's
// "ResourceList.dat", "BasePackageList.dat", "PatchDataList.dat" and their
// local copies) is
//   {
//     "version": "3",
//     "bundles": {
//       "ui_main": {"name": "ui_main", "path": "...", "crc": 1, "size": 2,
//                   "late": false, "assets": [...], "dependencies": [...]}
//     }
//   }
// written with the members in this order, bundles in name order and two
// spaces of indentation per level; read in any member order.
class BundleContainer {
 public:
  std::string version;
  std::map<std::string, BundleInfo> bundles;

  // Adds data under key; a key already present keeps its old entry and the
  // repeat is logged.
  void AddAssetsInfo(const std::string& key, const BundleInfo& data);
  void Clear();

  // Reads the whole file and parses it; throws std::runtime_error naming the
  // file when it cannot be read or is not a bundle list.
  void Load(const std::filesystem::path& filePath);
  // Writes the indented JSON form to "<directoryPath>/<fileName>.dat",
  // creating the folder when needed. isCrypt has no effect.
  void Save(const std::filesystem::path& directoryPath, const std::string& fileName, bool isCrypt = false) const;

  std::string ToJsonText() const;
  // Throws std::runtime_error (with origin in the message) when the text is
  // not a bundle list.
  static BundleContainer FromJsonText(std::string_view text, std::string_view origin = "bundle list");

  const BundleInfo* Find(const std::string& name) const;
  bool operator==(const BundleContainer&) const = default;
};

}  // namespace qz
