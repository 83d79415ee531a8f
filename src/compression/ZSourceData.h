#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "compression/ZFileInfo.h"

namespace qz {

// One member to pack: its name (without extension), its content and, once
// compress has run, its LZ4 stream.
class ZSourceData {
 public:
  std::string name;
  std::vector<std::uint8_t> data;
  std::vector<std::uint8_t> cmpdata;

  void compress();
  // Throws CompressError if a length does not fit the record's 32-bit fields.
  ZFileInfo getinfo() const;
};

}  // namespace qz
