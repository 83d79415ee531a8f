/*
 * Tests the chunked LZ4 format from both sides. A stream is a row of chunks without any outer
 * header: a varint of flags, a varint with the uncompressed length, a varint with the compressed
 * length only if flag bit 0 is set, and then the data. The writer is checked by parsing its output
 * with ChunksOf and by reading it back; the reader is also given streams that StreamBuilder puts
 * together by hand, valid ones the writer would not produce and broken ones. The stream ends where
 * no further flags follow, so an end anywhere else is an error.
 */
#include <gtest/gtest.h>
#include <lz4.h>

#include <cstdint>
#include <string>
#include <vector>

#include "compression/ByteSink.h"
#include "compression/ByteSource.h"
#include "compression/CompressError.h"
#include "compression/LZ4StreamReader.h"
#include "compression/LZ4StreamWriter.h"
#include "compression/Varint.h"
#include "compression/GameLikeData.h"

namespace {

using compressiontest::Bytes;
using compressiontest::GameLikeData;
using compressiontest::RandomBytes;
using qz::CompressError;
using qz::LZ4StreamReader;
using qz::LZ4StreamWriter;
using Buffer = std::vector<std::uint8_t>;

constexpr std::size_t kChunk = LZ4StreamWriter::kChunkSize;

// Write may hold back data that does not fill a chunk, so bytes() is complete only after Flush.
Buffer CompressStream(const Buffer& data) {
  qz::MemorySink sink;
  LZ4StreamWriter writer(sink);
  writer.Write(data);
  writer.Flush();
  return sink.bytes();
}

Buffer DecompressStream(const Buffer& stream) {
  qz::MemorySource source(stream);
  LZ4StreamReader reader(source);
  Buffer out;
  reader.ReadToEnd(out);
  return out;
}

// One parsed chunk header, as another reader would see it.
struct Chunk {
  std::uint64_t flags;
  std::uint64_t rawLength;
  // Number of bytes stored after the header; equal to rawLength for a raw chunk, which has no such
  // field.
  std::uint64_t dataLength;
};

// Walks the headers without decompressing. For 02 03 6F 6E 65 it yields flags 2, raw length 3 and
// data length 3. The lengths are dereferenced unchecked, so only well-formed streams may be
// passed.
std::vector<Chunk> ChunksOf(const Buffer& stream) {
  qz::MemorySource source(stream);
  std::vector<Chunk> chunks;
  Buffer scratch;
  // Read gives nullopt when the source ends before the first byte, which at this point is the
  // regular end of the stream.
  while (auto flags = qz::Varint::Read(source)) {
    Chunk chunk{*flags, *qz::Varint::Read(source), 0};
    chunk.dataLength = (chunk.flags & 1) ? *qz::Varint::Read(source) : chunk.rawLength;
    // The data itself is not looked at; reading it moves the source to the next chunk's flags.
    source.ReadView(chunk.dataLength, scratch);
    chunks.push_back(chunk);
  }
  return chunks;
}

// Hand-made streams, as another writer could produce them.
class StreamBuilder {
 public:
  // Writes no compressed length, so flags must have bit 0 clear for the chunk to be readable. The
  // other bits are written as given.
  StreamBuilder& Raw(std::uint64_t flags, const Buffer& data) {
    qz::Varint::Append(bytes_, flags);
    qz::Varint::Append(bytes_, data.size());
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return *this;
  }
  // Compresses data for real but writes flags unchanged, which lets a test combine a good block
  // with bits the reader must refuse. The data should be compressible, since a block longer than
  // its input is refused by the reader.
  StreamBuilder& Block(std::uint64_t flags, const Buffer& data) {
    Buffer block(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(data.size()))));
    int length = LZ4_compress_default(reinterpret_cast<const char*>(data.data()), reinterpret_cast<char*>(block.data()),
                                      static_cast<int>(data.size()), static_cast<int>(block.size()));
    block.resize(static_cast<std::size_t>(length));
    return Header(flags, data.size(), block.size()).Append(block);
  }
  // Always writes all three fields and does not check them. With raw flags the third is not a
  // length to the reader but its first data byte: Header(0, 10, 0) is a raw chunk of ten bytes
  // with only one present.
  StreamBuilder& Header(std::uint64_t flags, std::uint64_t rawLength, std::uint64_t dataLength) {
    qz::Varint::Append(bytes_, flags);
    qz::Varint::Append(bytes_, rawLength);
    qz::Varint::Append(bytes_, dataLength);
    return *this;
  }
  StreamBuilder& Append(const Buffer& bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
  }
  Buffer bytes() const { return bytes_; }

 private:
  Buffer bytes_;
};

TEST(LZ4StreamTest, RoundTripsAndCutsChunksOfOneMebibyte) {
  struct Case {
    std::string name;
    Buffer data;
    // Expected uncompressed length of each chunk in order; empty input gives no chunk at all.
    std::vector<std::uint64_t> chunkLengths;
  };
  const Case cases[] = {
      {"empty", {}, {}},
      {"one byte", {42}, {1}},
      {"exactly one chunk", GameLikeData(kChunk), {kChunk}},
      {"one byte more", GameLikeData(kChunk + 1), {kChunk, 1}},
      {"several chunks", GameLikeData(3 * kChunk + 12345), {kChunk, kChunk, kChunk, 12345}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Buffer stream = CompressStream(c.data);
    std::vector<std::uint64_t> lengths;
    for (const Chunk& chunk : ChunksOf(stream)) lengths.push_back(chunk.rawLength);
    EXPECT_EQ(lengths, c.chunkLengths);
    EXPECT_EQ(DecompressStream(stream), c.data);
  }
}

TEST(LZ4StreamTest, CompressibleChunksCarryFlagsThreeAndIncompressibleOnesAreRaw) {
  Buffer mixed = GameLikeData(kChunk);
  // The first part is exactly one chunk long, so the random bytes form the second chunk alone and
  // cannot be compressed together with the text before them.
  Buffer random = RandomBytes(kChunk);
  mixed.insert(mixed.end(), random.begin(), random.end());
  Buffer stream = CompressStream(mixed);

  std::vector<Chunk> chunks = ChunksOf(stream);
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[0].flags, 3u);
  EXPECT_LT(chunks[0].dataLength, chunks[0].rawLength);
  EXPECT_EQ(chunks[1].flags, 2u);  // raw: no compressed-length field
  EXPECT_EQ(chunks[1].dataLength, kChunk);
  EXPECT_EQ(DecompressStream(stream), mixed);
}

TEST(LZ4StreamTest, WritesInPiecesGiveTheSameStreamAsOneWrite) {
  Buffer data = GameLikeData(2 * kChunk + 999);
  qz::MemorySink sink;
  LZ4StreamWriter writer(sink);
  // Pieces of this size do not line up with the chunk boundaries, so the writer has to gather and
  // split them. The min shortens the last piece to what is left.
  for (std::size_t position = 0; position < data.size(); position += 1000000) {
    writer.Write(std::span(data).subspan(position, std::min<std::size_t>(1000000, data.size() - position)));
  }
  writer.Flush();
  EXPECT_EQ(sink.bytes(), CompressStream(data));
}

TEST(LZ4StreamTest, ReadsStreamsOfOtherWriters) {
  Buffer text = Bytes(std::string(5000, 'a') + "tail");
  Buffer random = RandomBytes(300);
  struct Case {
    std::string name;
    Buffer stream;
    Buffer expected;
  };
  Buffer both = text;
  both.insert(both.end(), random.begin(), random.end());
  // Chunks of length zero contribute nothing and must not be taken for the end of the stream. 0x1C
  // sets bits 2 to 4, which matter only when bit 0 marks the chunk as compressed.
  const Case cases[] = {
      {"compressed without the high-compression bit", StreamBuilder().Block(1, text).bytes(), text},
      {"raw chunk with flags 0", StreamBuilder().Raw(0, random).bytes(), random},
      {"raw chunk with flags 2", StreamBuilder().Raw(2, random).bytes(), random},
      {"zero-length chunks around data",
       StreamBuilder().Raw(0, {}).Header(1, 0, 0).Block(3, text).Raw(2, {}).Raw(0, random).Raw(0, {}).bytes(), both},
      {"only zero-length chunks", StreamBuilder().Raw(2, {}).Header(3, 0, 0).bytes(), {}},
      {"raw chunk with passes bits (ignored when raw)", StreamBuilder().Raw(0x1C, random).bytes(), random},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecompressStream(c.stream), c.expected);
  }
}

TEST(LZ4StreamTest, RefusesBrokenStreams) {
  Buffer text = Bytes(std::string(4000, 'x') + "0123456789");
  Buffer good = StreamBuilder().Block(3, text).bytes();
  // A match that reaches back before the start of the output.
  Buffer corrupt = StreamBuilder().Header(3, 8, 3).Append({0x04, 0x10, 0x00}).bytes();
  struct Case {
    std::string name;
    Buffer stream;
    std::string message;
  };
  // In the first two rows the last byte has bit 7 set and so announces another one. The rows with
  // lengths above the limit carry no matching data, so the length must be refused before the
  // reader tries to fetch it. Bits 0x04 and 0x10 are refused here because bit 0 is set too.
  const Case cases[] = {
      {"truncated flags varint", {0x83}, "end of stream inside the integer"},
      {"truncated length varint", {0x03, 0x90}, "end of stream inside the integer"},
      {"missing uncompressed length", {0x02}, "end of stream before the uncompressed length"},
      {"missing compressed length", {0x03, 0x05}, "end of stream before the compressed length"},
      {"data shorter than its length", Buffer(good.begin(), good.end() - 1), "end of stream"},
      {"raw data shorter than its length", StreamBuilder().Header(0, 10, 0).bytes(), "end of stream"},
      {"compressed longer than uncompressed", StreamBuilder().Header(3, 10, 11).Append(Buffer(11)).bytes(),
       "compressed length 11 exceeds uncompressed length 10"},
      {"passes bits", StreamBuilder().Block(3 | 0x04, text).bytes(), "multiple passes are not supported"},
      {"passes bits 0x10", StreamBuilder().Block(1 | 0x10, text).bytes(), "multiple passes are not supported"},
      {"corrupt block", corrupt, "corrupt LZ4 block"},
      {"chunk longer than the limit", StreamBuilder().Header(2, LZ4StreamReader::kMaxChunkLength + 1, 0).bytes(),
       "exceeds the limit of 4194304 bytes"},
      {"huge length", StreamBuilder().Header(3, ~0ull, 5).bytes(), "exceeds the limit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    try {
      DecompressStream(c.stream);
      ADD_FAILURE() << "accepted";
    } catch (const CompressError& failure) {
      // Compares only a part of the message, so the wording around it may change. An exception of
      // another type is not caught and fails the test.
      EXPECT_NE(std::string(failure.what()).find(c.message), std::string::npos) << failure.what();
    }
  }
}

TEST(LZ4StreamTest, ABlockMustDecodeToExactlyItsLength) {
  Buffer text = Bytes(std::string(3000, 'q'));
  Buffer block(static_cast<std::size_t>(LZ4_compressBound(3000)));
  int length = LZ4_compress_default(reinterpret_cast<const char*>(text.data()), reinterpret_cast<char*>(block.data()),
                                    3000, static_cast<int>(block.size()));
  block.resize(static_cast<std::size_t>(length));
  // One below and one above the true length of 3000: the first leaves too little room for the
  // block, the second leaves a byte that the block never fills.
  for (std::uint64_t claimed : {2999ull, 3001ull}) {
    SCOPED_TRACE(claimed);
    Buffer stream = StreamBuilder().Header(3, claimed, block.size()).Append(block).bytes();
    EXPECT_THROW(DecompressStream(stream), CompressError);
  }
}

TEST(LZ4StreamTest, SlicedReadsReturnFewerBytesOnlyAtTheEnd) {
  Buffer data = GameLikeData(2 * kChunk + 77);
  Buffer stream = CompressStream(data);
  // The sizes cover reads across chunk borders, many small reads within a chunk, and a single read
  // larger than the whole content of 2 * kChunk + 77 bytes.
  for (std::size_t slice : {std::size_t{1000000}, std::size_t{4096}, 3 * kChunk}) {
    SCOPED_TRACE(slice);
    qz::MemorySource source(stream);
    LZ4StreamReader reader(source);
    Buffer out;
    Buffer piece(slice);
    for (;;) {
      std::size_t count = reader.Read(piece);
      out.insert(out.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(count));
      // A short count is the only sign of the end, so Read has to go on into the next chunk to
      // fill the piece rather than stop at a border. Otherwise this loop would end early and lose
      // data.
      if (count < slice) break;
    }
    EXPECT_EQ(out, data);
    // Reading on after the end is allowed and keeps giving 0.
    EXPECT_EQ(reader.Read(piece), 0u);
  }
}

TEST(VarintTest, ReadsAtMostTenBytes) {
  // Eleven bytes with bit 7 set: the reader stops after ten, and the
  // eleventh starts the next integer.
  Buffer bytes(10, 0xFF);
  bytes.push_back(0x05);
  qz::MemorySource source(bytes);
  // Seven bits from each of the first nine bytes make 63, and the lowest bit of the tenth is the
  // 64th, so the value has every bit set.
  EXPECT_EQ(qz::Varint::Read(source), ~0ull);
  EXPECT_EQ(qz::Varint::Read(source), 5u);
  EXPECT_EQ(qz::Varint::Read(source), std::nullopt);
}

TEST(VarintTest, RoundTripsValues) {
  // 127 is the largest value that fits one byte and 128 the first that needs two; 300 becomes AC
  // 02. The last value needs all ten bytes.
  for (std::uint64_t value : {0ull, 1ull, 127ull, 128ull, 300ull, 1048576ull, ~0ull}) {
    Buffer bytes;
    qz::Varint::Append(bytes, value);
    qz::MemorySource source(bytes);
    EXPECT_EQ(qz::Varint::Read(source), value);
    // The reader must stop exactly behind the integer, because the next field of a chunk starts
    // there.
    EXPECT_EQ(source.offset(), bytes.size());
  }
}

}  // namespace

namespace {

TEST(LZ4StreamTest, DecodedLengthComesFromTheHeadersAndRefusesImplausibleClaims) {
  Buffer data = GameLikeData(kChunk + 5000);
  // The result is the sum of the uncompressed lengths over all chunks, here one full chunk and one
  // of 5000 bytes.
  EXPECT_EQ(LZ4StreamReader::DecodedLength(CompressStream(data)), data.size());
  EXPECT_EQ(LZ4StreamReader::DecodedLength(Buffer{}), 0u);
  // The header promises five bytes and only one follows, so no length is given instead of a wrong
  // one.
  EXPECT_EQ(LZ4StreamReader::DecodedLength(Buffer{0x02, 0x05, 0x61}), std::nullopt);  // data cut short
  // Two-byte blocks that claim 4 MiB each: more than LZ4 can expand to.
  StreamBuilder claims;
  // Each claim takes 8 bytes, 6 of header and 2 of data, so 512 bytes would pass for 64 * 4 MiB =
  // 256 MiB. Every single length is within the reader's limit; only the comparison with the two
  // data bytes shows that it cannot be true.
  for (int i = 0; i < 64; ++i) claims.Header(3, LZ4StreamReader::kMaxChunkLength, 2).Append({0x00, 0x00});
  EXPECT_EQ(LZ4StreamReader::DecodedLength(claims.bytes()), std::nullopt);
  EXPECT_THROW(DecompressStream(claims.bytes()), CompressError);
}

}  // namespace
