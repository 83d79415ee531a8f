#pragma once

#include <cstdint>

namespace qz {

// The flags integer that opens every chunk of an LZ4 stream.
enum class ChunkFlags : std::uint64_t {
  None = 0,
  Compressed = 1,       // the data is an LZ4 block
  HighCompression = 2,  // the writer used the high-compression encoder (information only)
  Passes = 0x1C,        // multiple passes; must be 0
};

constexpr bool HasFlag(std::uint64_t flags, ChunkFlags flag) {
  return (flags & static_cast<std::uint64_t>(flag)) != 0;
}

}  // namespace qz
