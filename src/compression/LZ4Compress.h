#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "compression/CompressBase.h"

namespace qz {

// The codec of every resource file: chunked LZ4 streams (see LZ4StreamWriter
// and LZ4StreamReader). The work buffer mBuffer is the unit of every read
// and write. Destination files are written under a temporary name and renamed
// into place when complete.
class LZ4Compress final : public CompressBase {
 public:
  // Write the LZ4 stream of the file or bytes to saveFilePath; false (with
  // the reason logged) if anything failed.
  bool Compress(const std::filesystem::path& openFilePath, const std::filesystem::path& saveFilePath) override;
  bool Compress(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) override;
  // The decompressed bytes; throws CompressError for a bad stream.
  std::vector<std::uint8_t> Decompress(std::span<const std::uint8_t> data) override;
  // Decompresses into saveFilePath in one call; false (with the reason
  // logged) if anything failed.
  bool DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) override;
  // Tasks: open the source, create the destination, then each frame read up
  // to BUFFER_SIZE bytes of output and write them, until the stream ends.
  TaskBody Decompress(std::vector<std::uint8_t> data, std::filesystem::path saveFilePath) override;
  TaskBody Decompress(std::filesystem::path openFilePath, std::filesystem::path saveFilePath) override;
};

}  // namespace qz
