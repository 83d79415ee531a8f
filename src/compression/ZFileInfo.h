#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace qz {

// One member record of a resource pack: a 16-bit name length, the UTF-8 name
// (without extension), the length of its LZ4 stream and its length after
// decompression.
class ZFileInfo {
 public:
  std::string name;
  std::int32_t cmpSize = 0;
  std::int32_t rawSize = 0;

  // Fills the record from data at off and returns the bytes it occupied (10
  // plus the name length). Throws CompressError if it runs past the end.
  std::size_t Load(std::span<const std::uint8_t> data, std::size_t off);
  void Save(std::vector<std::uint8_t>& out) const;
  std::size_t getsavedsize() const { return name.size() + 10; }
};

}  // namespace qz
