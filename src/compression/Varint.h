#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "compression/ByteSource.h"

namespace qz {

// Variable-length unsigned integers: 7 bits per byte, least significant group
// first, bit 7 set when another byte follows.
class Varint {
 public:
  // A reader stops after ten bytes (the tenth carries bit 63) even if bit 7 is set.
  static constexpr int kMaxBytes = 10;

  static void Append(std::vector<std::uint8_t>& out, std::uint64_t value);
  // None if the input ends before the first byte; throws CompressError if it
  // ends inside the integer.
  static std::optional<std::uint64_t> Read(ByteSource& source);
};

}  // namespace qz
