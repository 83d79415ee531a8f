/*
 * Cuts input into 1 MiB chunks and writes each as a varint header followed by its LZ4 block or raw
 * bytes. Write buffers partial chunks in chunk_ and bypasses it when a larger span arrives with
 * nothing buffered. Callers must Flush after the last Write, since destruction emits nothing.
 */
#include "compression/LZ4StreamWriter.h"

#include <lz4.h>
#include <lz4hc.h>

#include <algorithm>

#include "compression/ChunkFlags.h"
#include "compression/Varint.h"

namespace qz {

// The header spells the level as a literal; the build breaks here if it ever differs from the
// library's default.
static_assert(LZ4StreamWriter::kDefaultLevel == LZ4HC_CLEVEL_DEFAULT);

// The block buffer has LZ4's worst-case size, so even incompressible chunks fit.
LZ4StreamWriter::LZ4StreamWriter(ByteSink& sink, int level)
    : sink_(sink), level_(level), block_(static_cast<std::size_t>(LZ4_compressBound(kChunkSize))) {
  chunk_.reserve(kChunkSize);
}

void LZ4StreamWriter::Write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    // A full chunk waits until more bytes or a Flush arrive. Writing 2.5 MiB to an empty writer
    // emits two chunks directly and buffers 0.5 MiB.
    if (chunk_.size() == kChunkSize) Flush();
    if (chunk_.empty() && bytes.size() > kChunkSize) {
      // A whole chunk with more to come: encode it without buffering.
      EmitChunk(bytes.first(kChunkSize));
      bytes = bytes.subspan(kChunkSize);
      continue;
    }
    std::size_t count = std::min(bytes.size(), kChunkSize - chunk_.size());
    chunk_.insert(chunk_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    bytes = bytes.subspan(count);
  }
}

void LZ4StreamWriter::Flush() {
  if (chunk_.empty()) return;
  EmitChunk(chunk_);
  chunk_.clear();
}

void LZ4StreamWriter::EmitChunk(std::span<const std::uint8_t> chunk) {
  int blockLength = LZ4_compress_HC(reinterpret_cast<const char*>(chunk.data()), reinterpret_cast<char*>(block_.data()),
                                    static_cast<int>(chunk.size()), static_cast<int>(block_.size()), level_);
  // Zero means the encoder failed, and a block no shorter than its input gains nothing; both fall
  // back to raw storage. The reader relies on this, refusing data longer than the uncompressed
  // length.
  bool compressed = blockLength > 0 && static_cast<std::size_t>(blockLength) < chunk.size();
  std::uint64_t flags = static_cast<std::uint64_t>(ChunkFlags::HighCompression);
  if (compressed) flags |= static_cast<std::uint64_t>(ChunkFlags::Compressed);
  header_.clear();
  Varint::Append(header_, flags);
  Varint::Append(header_, chunk.size());
  if (compressed) Varint::Append(header_, static_cast<std::uint64_t>(blockLength));
  sink_.Write(header_);
  sink_.Write(compressed ? std::span<const std::uint8_t>(block_.data(), static_cast<std::size_t>(blockLength)) : chunk);
}

}  // namespace qz
