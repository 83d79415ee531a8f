#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "compression/ByteSource.h"

namespace qz {

// Reads the chunked LZ4 stream format: chunks of flags, uncompressed length,
// compressed length (compressed chunks only) and data, with no header and no
// trailer; the stream ends where the input ends at a chunk boundary. Holds one
// chunk of output and, for file input, one chunk of input.
class LZ4StreamReader {
 public:
  // The largest uncompressed chunk accepted. Our writer emits 1 MiB chunks;
  // anything above 4 MiB is refused before any allocation.
  static constexpr std::uint64_t kMaxChunkLength = 4 * 1024 * 1024;

  explicit LZ4StreamReader(ByteSource& source) : source_(source) {}

  // Fills out; returns fewer bytes only at the end of the stream. Throws
  // CompressError for truncated or corrupt input.
  std::size_t Read(std::span<std::uint8_t> out);
  // Appends the rest of the stream to out, decoding each chunk in place.
  void ReadToEnd(std::vector<std::uint8_t>& out);

  // The decompressed length of a whole stream in memory, from its chunk
  // headers alone; none if they are malformed or claim more than LZ4 could
  // expand the input to (reading the stream then tells what is wrong).
  static std::optional<std::size_t> DecodedLength(std::span<const std::uint8_t> stream);

 private:
  struct ChunkHeader {
    std::uint64_t offset = 0;  // of the flags in the input
    std::uint64_t flags = 0;
    std::size_t rawLength = 0;
    std::size_t dataLength = 0;
  };

  // None at the clean end of the stream.
  std::optional<ChunkHeader> ReadHeader();
  // Reads the chunk's data and writes its rawLength bytes of output.
  void DecodeChunk(const ChunkHeader& header, std::span<std::uint8_t> destination);
  [[noreturn]] void Fail(const ChunkHeader& header, const std::string& what) const;

  ByteSource& source_;
  std::vector<std::uint8_t> chunk_;
  std::size_t chunkPosition_ = 0;
  std::vector<std::uint8_t> scratch_;
};

}  // namespace qz
