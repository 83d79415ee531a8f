#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

#include "sprites/ERolePart.h"
#include "sprites/JmpInfo.h"

namespace qz {

// A JMA pack index that cannot be read (too short, an unknown role part).
class JmaFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The index at the start of a JMA pack ("*.jmxa"), little-endian: an entry
// count (2 bytes), then per entry role part (1), picture id (2), package
// (2), address (4), size (4) and the 80-byte frame-count table.
struct JmaIndexEntry {
  ERolePart part = ERolePart::None;  // as stored (the cape rule is applied by the reader)
  std::uint16_t picId = 0;
  JmpInfo info;
};

class JmaIndex {
 public:
  static std::size_t Size(std::size_t entryCount) { return 2 + JmpInfo::ENTRY_SIZE * entryCount; }
  // The entry count at the start of an index; throws when fewer than 2 bytes.
  static std::uint16_t ReadCount(std::span<const std::uint8_t> bytes);
  // Entries of an index given whole (count and entries); throws
  // JmaFormatError naming the entry for a short index or a bad role part.
  static std::vector<JmaIndexEntry> Read(std::span<const std::uint8_t> bytes);
  static JmaIndexEntry ReadEntry(std::span<const std::uint8_t> entry, std::size_t number);
  static std::vector<std::uint8_t> Write(const std::vector<JmaIndexEntry>& entries);
  // The part an entry is filed under: (Clothes, 3332) and (Clothes, 2324) are capes.
  static ERolePart FiledPart(ERolePart part, std::uint16_t picId) {
    return part == ERolePart::Clothes && (picId == 3332 || picId == 2324) ? ERolePart::Cape : part;
  }
};

}  // namespace qz
