#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compression/ByteSink.h"

namespace qz {

// Writes the chunked LZ4 stream format: the input is cut into chunks of
// 1048576 bytes, each encoded with the high-compression LZ4 encoder and stored
// compressed (flags 3) when its block is non-empty and strictly shorter than
// the chunk, else raw (flags 2).
class LZ4StreamWriter {
 public:
  static constexpr std::size_t kChunkSize = 1048576;
  static constexpr int kDefaultLevel = 9;  // LZ4HC_CLEVEL_DEFAULT

  explicit LZ4StreamWriter(ByteSink& sink, int level = kDefaultLevel);

  void Write(std::span<const std::uint8_t> bytes);
  // Emits the buffered bytes as one chunk (none if nothing is buffered).
  void Flush();

 private:
  void EmitChunk(std::span<const std::uint8_t> chunk);

  ByteSink& sink_;
  int level_;
  std::vector<std::uint8_t> chunk_;
  std::vector<std::uint8_t> block_;
  std::vector<std::uint8_t> header_;
};

}  // namespace qz
