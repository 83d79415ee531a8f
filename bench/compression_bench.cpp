// The client's LZ4 streams and resource packs against bare liblz4 and plain
// write calls over the same bytes, measured in the same run.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <lz4.h>
#include <lz4hc.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "compression/ByteSink.h"
#include "compression/ByteSource.h"
#include "compression/CompressManager.h"
#include "compression/LZ4Compress.h"
#include "compression/LZ4StreamReader.h"
#include "compression/LZ4StreamWriter.h"
#include "compression/PackMemberName.h"
#include "compression/Varint.h"
#include "compression/ZSourceData.h"
#include "compression/ZlibFilesPack.h"
#include "compression/GameLikeData.h"
#include "support/TestSupport.h"

namespace {

using Buffer = std::vector<std::uint8_t>;
// 64 MiB, or 67108864 bytes, of uncompressed data. The stream benchmarks check the length they
// decode against it.
constexpr std::size_t kDataSize = 64u << 20;
// A threshold for compressed bytes, not raw ones; see the loop in Pack().
constexpr std::size_t kPackSize = 100u << 20;
// The same chunk size as the writer's, so the bare compression loop cuts the data as the writer
// does and one buffer of this size holds any decoded chunk.
constexpr std::size_t kChunk = qz::LZ4StreamWriter::kChunkSize;

// Built on the first call and then shared. Benchmarks call this before Compare(), which keeps the
// generation out of the timings.
const Buffer& Data() {
  static const Buffer data = compressiontest::GameLikeData(kDataSize);
  return data;
}

const Buffer& Stream() {
  static const Buffer stream = [] {
    qz::MemorySink sink;
    qz::LZ4StreamWriter writer(sink);
    writer.Write(Data());
    // Flush() has to come before bytes() is read, or data still held by the writer would be
    // missing from the stream.
    writer.Flush();
    return sink.bytes();
  }();
  return stream;
}

// The chunks of the stream as a bare liblz4 loop sees them.
struct Chunk {
  bool compressed;
  // A view, not a copy: the stream must outlive the chunk list.
  std::span<const std::uint8_t> data;
  std::size_t rawLength;
};

// Walks the chunk headers without decoding. Each chunk starts with a flags varint and the raw
// length; a compressed length follows only if bit 0 of the flags is set. Flags 1, raw 1000,
// compressed 400 means 400 bytes follow, while flags 0, raw 1000 means 1000 bytes follow directly.
// The walk ends when no further flags can be read.
std::vector<Chunk> ChunksOf(const Buffer& stream) {
  qz::MemorySource source(stream);
  std::vector<Chunk> chunks;
  Buffer scratch;
  while (auto flags = qz::Varint::Read(source)) {
    Chunk chunk{(*flags & 1) != 0, {}, static_cast<std::size_t>(*qz::Varint::Read(source))};
    std::size_t length = chunk.compressed ? static_cast<std::size_t>(*qz::Varint::Read(source)) : chunk.rawLength;
    // The views are used after scratch is gone, so they have to point into the stream's own
    // memory.
    chunk.data = source.ReadView(length, scratch);
    chunks.push_back(chunk);
  }
  return chunks;
}

template <class Body>
double Seconds(Body body) {
  auto start = std::chrono::steady_clock::now();
  body();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Runs both sides once per iteration, alternating which goes first.
template <class Ours, class Baseline>
void Compare(benchmark::State& state, double bytesPerRun, const char* baselineName, Ours ours, Baseline baseline) {
  // The benchmark's own time column covers both sides together, so each side is summed separately
  // here and reported through counters.
  double oursSeconds = 0, baselineSeconds = 0;
  for (auto _ : state) {
    if (state.iterations() % 2 == 0) {
      oursSeconds += Seconds(ours);
      baselineSeconds += Seconds(baseline);
    } else {
      baselineSeconds += Seconds(baseline);
      oursSeconds += Seconds(ours);
    }
  }
  // Read after the loop, when iterations() is the full count: 20 runs of 64 MiB make 1280 MiB.
  double megabytes = bytesPerRun * static_cast<double>(state.iterations()) / (1 << 20);
  state.counters["ours_MiB_per_s"] = megabytes / oursSeconds;
  state.counters[std::string(baselineName) + "_MiB_per_s"] = megabytes / baselineSeconds;
  // Above 1 when ours is faster. With 9 s for the baseline and 10 s for ours it is 0.9.
  state.counters["ratio"] = baselineSeconds / oursSeconds;
}

// Decodes every chunk into out at its place.
bool BareDecode(const std::vector<Chunk>& chunks, std::uint8_t* out, bool reuseOneChunk) {
  std::size_t position = 0;
  for (const Chunk& chunk : chunks) {
    // With reuseOneChunk each chunk overwrites the last, so out needs room for just the largest
    // one. Otherwise it must hold the sum of all raw lengths; the plain copy below doesn't check
    // this.
    char* destination = reinterpret_cast<char*>(out + (reuseOneChunk ? 0 : position));
    if (!chunk.compressed) {
      std::memcpy(destination, chunk.data.data(), chunk.rawLength);
    } else if (LZ4_decompress_safe(reinterpret_cast<const char*>(chunk.data.data()), destination,
                                   static_cast<int>(chunk.data.size()),
                                   static_cast<int>(chunk.rawLength)) != static_cast<int>(chunk.rawLength)) {
      // Malformed input gives a negative result, and a chunk that decodes to fewer bytes than its
      // header states is refused as well.
      return false;
    }
    position += chunk.rawLength;
  }
  return true;
}

// Decompress(data) returns a new buffer, so the bare loop gets a new buffer of
// the known length too. Goal: ratio >= 0.9.
void BM_StreamDecompress(benchmark::State& state) {
  const Buffer& stream = Stream();
  // The headers are parsed ahead of the timing, so the bare loop pays for decoding alone, while
  // our side also parses the stream.
  std::vector<Chunk> chunks = ChunksOf(stream);
  Compare(
      state, kDataSize, "lz4_decompress_safe",
      [&] {
        Buffer out = qz::CompressManager::Decompress(stream);
        if (out.size() != kDataSize) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(out.data());
      },
      [&] {
        // The vector fills itself with zeros, and that cost is part of the baseline's time.
        Buffer out(kDataSize);
        if (!BareDecode(chunks, out.data(), false)) state.SkipWithError("bare decode failed");
        benchmark::DoNotOptimize(out.data());
      });
}

// The reader's own loop without allocation: reads into one reused buffer of
// the whole length, against the bare loop decoding into one such buffer.
void BM_StreamReadWhole(benchmark::State& state) {
  const Buffer& stream = Stream();
  std::vector<Chunk> chunks = ChunksOf(stream);
  // Both buffers are allocated and zeroed before the timing starts.
  Buffer ours(kDataSize);
  Buffer bare(kDataSize);
  Compare(
      state, kDataSize, "lz4_decompress_safe",
      [&] {
        // Reading uses up the source, so every run needs a new source and reader to start from the
        // beginning.
        qz::MemorySource source(stream);
        qz::LZ4StreamReader reader(source);
        if (reader.Read(ours) != kDataSize) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(ours.data());
      },
      [&] {
        if (!BareDecode(chunks, bare.data(), false)) state.SkipWithError("bare decode failed");
        benchmark::DoNotOptimize(bare.data());
      });
}

// The decompression task's loop: reads of 1000000 bytes into one reused
// buffer, against bare decoding of each chunk into one reused chunk buffer.
void BM_StreamReadSlices(benchmark::State& state) {
  const Buffer& stream = Stream();
  std::vector<Chunk> chunks = ChunksOf(stream);
  Buffer slice(qz::CompressBase::BUFFER_SIZE);
  Buffer chunkBuffer(kChunk);
  Compare(
      state, kDataSize, "lz4_decompress_safe",
      [&] {
        qz::MemorySource source(stream);
        qz::LZ4StreamReader reader(source);
        // A read of 0 bytes marks the end of the stream. The partial reads together have to add up
        // to the full data size.
        std::size_t total = 0;
        while (std::size_t count = reader.Read(slice)) total += count;
        if (total != kDataSize) state.SkipWithError("wrong length");
        benchmark::DoNotOptimize(slice.data());
      },
      [&] {
        if (!BareDecode(chunks, chunkBuffer.data(), true)) state.SkipWithError("bare decode failed");
        benchmark::DoNotOptimize(chunkBuffer.data());
      });
}

// Goal: ratio >= 0.95.
void BM_StreamCompress(benchmark::State& state) {
  const Buffer& data = Data();
  // LZ4_compressBound gives the worst-case size, so even a chunk that doesn't shrink fits.
  Buffer block(static_cast<std::size_t>(LZ4_compressBound(kChunk)));
  Compare(
      state, kDataSize, "lz4_compress_hc",
      [&] {
        qz::MemorySink sink;
        qz::LZ4StreamWriter writer(sink);
        // The last slice is shorter: with slices of 1000000 bytes, 67108864 bytes take 68 writes,
        // the last of 108864 bytes.
        for (std::size_t position = 0; position < data.size(); position += qz::CompressBase::BUFFER_SIZE) {
          writer.Write(std::span(data).subspan(position, std::min<std::size_t>(qz::CompressBase::BUFFER_SIZE,
                                                                               data.size() - position)));
        }
        // Timed as well, since data still held by the writer has to be compressed for a fair
        // comparison.
        writer.Flush();
        benchmark::DoNotOptimize(sink.bytes().data());
      },
      [&] {
        for (std::size_t position = 0; position < data.size(); position += kChunk) {
          // Each chunk is compressed on its own and overwrites the one before; the baseline keeps
          // no output.
          int length = LZ4_compress_HC(reinterpret_cast<const char*>(data.data() + position),
                                       reinterpret_cast<char*>(block.data()),
                                       static_cast<int>(std::min(kChunk, data.size() - position)),
                                       static_cast<int>(block.size()), LZ4HC_CLEVEL_DEFAULT);
          benchmark::DoNotOptimize(length);
        }
      });
}

struct PackFixture {
  // Kept with their raw data, which the plain-write baseline needs.
  std::vector<qz::ZSourceData> members;
  Buffer pack;
  std::size_t rawSize = 0;
};

// Members of 4 MiB of game-like data until the pack holds 100 MiB.
const PackFixture& Pack() {
  static const PackFixture fixture = [] {
    PackFixture f;
    testsupport::TempDir dir;
    std::size_t packed = 0;
    // Counts compressed bytes, so the total overshoots by less than one member. If each member
    // packed to 2 MiB, 50 members would do, holding 200 MiB raw.
    for (std::uint32_t i = 0; packed < kPackSize; ++i) {
      qz::ZSourceData member{"bundle_" + std::to_string(i), compressiontest::GameLikeData(4u << 20, 100 + i), {}};
      // Must run before cmpdata is measured: if that stayed empty, packed would never grow and the
      // loop would not end.
      member.compress();
      packed += member.cmpdata.size();
      f.rawSize += member.data.size();
      // Moved last, because the sizes above are read from the member first.
      f.members.push_back(std::move(member));
    }
    qz::ZlibFilesPack::GeneratePack(dir / "pack.bin", f.members);
    // Read back into memory, so the timed unpacking starts from bytes in memory and not from a
    // file.
    std::string bytes = testsupport::ReadFile(dir / "pack.bin");
    f.pack.assign(bytes.begin(), bytes.end());
    return f;
  }();
  return fixture;
}

void WritePlain(const std::filesystem::path& path, const Buffer& bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  for (std::size_t position = 0; position < bytes.size();) {
    // write() may take fewer bytes than asked, so the position advances by what it reports. An
    // empty member makes no call and leaves an empty file.
    ssize_t written = ::write(fd, bytes.data() + position,
                              std::min<std::size_t>(qz::CompressBase::BUFFER_SIZE, bytes.size() - position));
    if (written <= 0) break;
    position += static_cast<std::size_t>(written);
  }
  ::close(fd);
}

// Unpacking a pack into files against writing its members' bytes with plain
// write calls; the ratio is reported, no goal.
void BM_PackUnpack(benchmark::State& state) {
  const PackFixture& fixture = Pack();
  // Both folders last for all iterations, so from the second one on the plain side truncates and
  // rewrites existing files.
  testsupport::TempDir ours;
  testsupport::TempDir plain;
  qz::LZ4Compress codec;
  // Both speeds are per packed MiB, although the plain side writes the larger raw data. The ratio
  // depends on the times alone.
  Compare(
      state, static_cast<double>(fixture.pack.size()), "plain_write",
      [&] { codec.DataReadAndDeCompressTest(fixture.pack, ours.path().string()); },
      [&] {
        for (const auto& member : fixture.members) {
          WritePlain(plain / qz::PackMemberName::FileName(member.name), member.data);
        }
      });
  state.counters["pack_MiB"] = static_cast<double>(fixture.pack.size()) / (1 << 20);
  state.counters["raw_MiB"] = static_cast<double>(fixture.rawSize) / (1 << 20);
}

// Fixed counts replace the library's own choice of iterations by elapsed time. Each iteration runs
// both sides.
BENCHMARK(BM_StreamDecompress)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StreamReadWhole)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StreamReadSlices)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_StreamCompress)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PackUnpack)->Unit(benchmark::kMillisecond)->Iterations(6);

}  // namespace

// Defines main(), so it has to stand outside the namespace.
BENCHMARK_MAIN();
