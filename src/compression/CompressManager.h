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

  // Tasks that run the codec's task as a nested body: each starts one frame
  // after the wrapper, and the wrapper ends one frame after it.
  static TaskBody DataReadAndDecompress(std::vector<std::uint8_t> data);
  static TaskBody Decompress(std::vector<std::uint8_t> data, std::filesystem::path savePath);
  static TaskBody Decompress(std::filesystem::path openPath, std::filesystem::path savePath);

  static void DataReadAndDeCompressTest(std::span<const std::uint8_t> data, const std::string& savePath);
  static bool Compress(const std::filesystem::path& openPath, const std::filesystem::path& savePath);
  static bool Compress(std::span<const std::uint8_t> data, const std::filesystem::path& savePath);
  static std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> data);
  static bool DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& savePath);
  // Members finished divided by members of the current pack; 0 when no
  // header has been parsed.
  static float decompressProgress();
  // Drops the codec (its buffers go with it once its running tasks have
  // ended); the next use creates a new one.
  static void Dispose();

 private:
  static std::shared_ptr<CompressBase> _compressBase;
};

}  // namespace qz
