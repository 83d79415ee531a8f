#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "compression/CompressBase.h"

namespace qz {

// The single entry to decompression: resource packs and single LZ4 streams,
// forwarded to one shared codec created on first use.
class CompressManager {
 public:
  static CompressBase& codec();

  static void DataReadAndDeCompressTest(std::span<const std::uint8_t> data, const std::string& savePath);
  static bool Compress(const std::filesystem::path& openPath, const std::filesystem::path& savePath);
  static bool Compress(std::span<const std::uint8_t> data, const std::filesystem::path& savePath);
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> data);
  static bool DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& savePath);
  // Members finished divided by members of the current pack; 0 when no
  // header has been parsed.
  static float decompressProgress();
  // Drops the codec; the next use creates a new one.
  static void Dispose();

 private:
  static std::unique_ptr<CompressBase> _compressBase;
};

}  // namespace qz
