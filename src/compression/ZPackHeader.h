#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compression/ZFileInfo.h"

namespace qz {

// The start of a resource pack: the header's size (the offset of the data
// area) and the number of members, followed by the member records.
class ZPackHeader {
 public:
  std::int32_t infosSize = 0;
  std::int32_t fileNum = 0;

  // Reads infosSize and fileNum from data[off, off + len) and returns the
  // member records, or none when the bytes do not hold a whole header yet
  // (len < infosSize) or the header is malformed: infosSize below 8, a
  // negative fileNum, or records that run past infosSize.
  std::optional<std::vector<ZFileInfo>> ReadInfos(std::span<const std::uint8_t> data, int off, int len);
  // True once ReadInfos has read the two integers and len covers infosSize.
  bool complete() const { return complete_; }

 private:
  bool complete_ = false;
};

}  // namespace qz
