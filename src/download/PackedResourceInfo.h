#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace qz {

// One picture or animation file on its way from the update server to the
// device: fetched as `loadSavePath`, decompressed into `depressSavePath`, and
// then recorded under `fileName` in the record file named `txtName`.
struct PackedResourceInfo {
  std::string txtName;                    // the list that named it, also the record file's name
  std::string fileName;                   // the resource path as the list writes it
  std::filesystem::path depressSavePath;  // the installed file
  std::filesystem::path loadSavePath;     // the downloaded ".lz4" beside it
  std::int32_t size = 0;                  // length of the ".lz4" file
  // What the list promises about the installed file; checked before it is
  // installed when given.
  std::optional<std::int32_t> depressSize;
  std::optional<std::string> md5;
};

}  // namespace qz
