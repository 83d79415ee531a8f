/*
 * Encodes and decodes integers in groups of 7 bits, low group first. For example, 300 becomes 0xAC
 * 0x02: the low seven bits with the continuation bit, then 300 >> 7 = 2.
 */
#include "compression/Varint.h"

#include "compression/CompressError.h"

namespace qz {

void Varint::Append(std::vector<std::uint8_t>& out, std::uint64_t value) {
  while (value >= 0x80) {
    out.push_back(static_cast<std::uint8_t>(value | 0x80));
    value >>= 7;
  }
  out.push_back(static_cast<std::uint8_t>(value));
}

std::optional<std::uint64_t> Varint::Read(ByteSource& source) {
  std::uint64_t start = source.offset();
  std::uint64_t value = 0;
  for (int index = 0; index < kMaxBytes; ++index) {
    std::optional<std::uint8_t> byte = source.ReadByte();
    if (!byte) {
      // Ending before the first byte is how the stream reader recognizes a clean end between
      // chunks.
      if (index == 0) return std::nullopt;
      throw CompressError("end of stream inside the integer at offset " + std::to_string(start) + " of " +
                          source.description());
    }
    value |= static_cast<std::uint64_t>(*byte & 0x7F) << (7 * index);
    if ((*byte & 0x80) == 0) break;
  }
  return value;
}

}  // namespace qz
