/*
 * Decodes chunked LZ4 by alternating between ReadHeader, which parses and bounds the lengths, and
 * DecodeChunk, which consumes the data that follows. Read serves buffers of fixed size and keeps
 * the unread rest of a chunk in chunk_ for the next call, while ReadToEnd first drains that rest
 * and then decodes straight into a growing vector. DecodedLength walks the headers without
 * decoding. Input may end only before a chunk's flags; an end elsewhere throws CompressError.
 */
#include "compression/LZ4StreamReader.h"

#include <lz4.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "compression/ChunkFlags.h"
#include "compression/CompressError.h"
#include "compression/Varint.h"

namespace qz {

void LZ4StreamReader::Fail(const ChunkHeader& header, const std::string& what) const {
  throw CompressError("LZ4 chunk at offset " + std::to_string(header.offset) + " of " + source_.description() + ": " +
                      what);
}

std::optional<LZ4StreamReader::ChunkHeader> LZ4StreamReader::ReadHeader() {
  ChunkHeader header;
  header.offset = source_.offset();
  std::optional<std::uint64_t> flags = Varint::Read(source_);
  if (!flags) return std::nullopt;
  header.flags = *flags;
  std::optional<std::uint64_t> rawLength = Varint::Read(source_);
  if (!rawLength) Fail(header, "end of stream before the uncompressed length");
  std::uint64_t dataLength = *rawLength;
  if (HasFlag(header.flags, ChunkFlags::Compressed)) {
    std::optional<std::uint64_t> compressedLength = Varint::Read(source_);
    if (!compressedLength) Fail(header, "end of stream before the compressed length");
    dataLength = *compressedLength;
  }
  // Together with the next check this caps both lengths at 4 MiB before anything is allocated, so
  // they also fit the int parameters of LZ4. A raw chunk has equal lengths and passes; a
  // compressed one claiming 120 bytes for 100 is refused.
  if (dataLength > *rawLength) {
    Fail(header, "end of stream: compressed length " + std::to_string(dataLength) +
                     " exceeds uncompressed length " + std::to_string(*rawLength));
  }
  if (*rawLength > kMaxChunkLength) {
    Fail(header, "uncompressed length " + std::to_string(*rawLength) + " exceeds the limit of " +
                     std::to_string(kMaxChunkLength) + " bytes");
  }
  header.rawLength = static_cast<std::size_t>(*rawLength);
  header.dataLength = static_cast<std::size_t>(dataLength);
  return header;
}

void LZ4StreamReader::DecodeChunk(const ChunkHeader& header, std::span<std::uint8_t> destination) {
  std::span<const std::uint8_t> data = source_.ReadView(header.dataLength, scratch_);
  if (data.size() < header.dataLength) {
    Fail(header, "end of stream: " + std::to_string(data.size()) + " of " + std::to_string(header.dataLength) +
                     " data bytes");
  }
  if (!HasFlag(header.flags, ChunkFlags::Compressed)) {
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!data.empty()) std::memcpy(destination.data(), data.data(), data.size());
    return;
  }
  if (HasFlag(header.flags, ChunkFlags::Passes)) Fail(header, "multiple passes are not supported");
  // The header check has forced the data to be empty too, and empty input is not a valid LZ4
  // block, so decoding it would report corruption.
  if (header.rawLength == 0) return;
  int decoded = LZ4_decompress_safe(reinterpret_cast<const char*>(data.data()),
                                    reinterpret_cast<char*>(destination.data()), static_cast<int>(data.size()),
                                    static_cast<int>(header.rawLength));
  // The decoder returns a negative number for a malformed block and the byte count otherwise, so
  // this also refuses a block that decodes to less than its header claims.
  if (decoded != static_cast<int>(header.rawLength)) Fail(header, "corrupt LZ4 block");
}

// With 1 MiB chunks and a 1.5 MiB buffer, the first chunk is decoded in place, the second goes to
// chunk_ and half of it is copied; the next call starts with the other half. An empty out returns
// 0, just like the end of the stream.
std::size_t LZ4StreamReader::Read(std::span<std::uint8_t> out) {
  std::size_t filled = 0;
  while (filled < out.size()) {
    if (chunkPosition_ < chunk_.size()) {
      std::size_t count = std::min(out.size() - filled, chunk_.size() - chunkPosition_);
      std::memcpy(out.data() + filled, chunk_.data() + chunkPosition_, count);
      chunkPosition_ += count;
      filled += count;
      continue;
    }
    std::optional<ChunkHeader> header = ReadHeader();
    if (!header) break;
    // A chunk of length zero also lands here and the loop goes on, so it is not mistaken for the
    // end.
    if (header->rawLength <= out.size() - filled) {
      // The whole chunk fits: decode it straight into the caller's buffer.
      DecodeChunk(*header, out.subspan(filled, header->rawLength));
      filled += header->rawLength;
      continue;
    }
    chunk_.resize(header->rawLength);
    chunkPosition_ = 0;
    DecodeChunk(*header, chunk_);
  }
  return filled;
}

void LZ4StreamReader::ReadToEnd(std::vector<std::uint8_t>& out) {
  if (chunkPosition_ < chunk_.size()) {
    out.insert(out.end(), chunk_.begin() + static_cast<std::ptrdiff_t>(chunkPosition_), chunk_.end());
    chunkPosition_ = chunk_.size();
  }
  while (std::optional<ChunkHeader> header = ReadHeader()) {
    std::size_t start = out.size();
    out.resize(start + header->rawLength);
    DecodeChunk(*header, std::span<std::uint8_t>(out).subspan(start));
  }
}

}  // namespace qz

namespace qz {

std::optional<std::size_t> LZ4StreamReader::DecodedLength(std::span<const std::uint8_t> stream) {
  // A block of LZ4 expands its input at most about 255 times.
  const std::uint64_t plausible = 256 * static_cast<std::uint64_t>(stream.size()) + kMaxChunkLength;
  MemorySource source(stream);
  LZ4StreamReader reader(source);
  std::vector<std::uint8_t> unused;
  std::uint64_t total = 0;
  try {
    while (std::optional<ChunkHeader> header = reader.ReadHeader()) {
      // The view is discarded, but taking it moves the source past the data to the next header.
      if (source.ReadView(header->dataLength, unused).size() < header->dataLength) return std::nullopt;
      total += header->rawLength;
      // For a 10-byte stream the limit is 2560 + 4194304 = 4196864 bytes. Checking after each
      // chunk keeps forged headers from driving a huge reserve.
      if (total > plausible) return std::nullopt;
    }
  } catch (const CompressError&) {
    return std::nullopt;
  }
  return static_cast<std::size_t>(total);
}

}  // namespace qz
