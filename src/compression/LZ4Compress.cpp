/*
 * Turns files or byte spans into chunked LZ4 streams and back. Compression feeds an
 * LZ4StreamWriter that writes to a FileSink, then flushes the writer and commits the sink.
 * Decompression to a file runs an LZ4DecompressJob, either to its end in one call or one Step per
 * yield in a coroutine. The overloads returning bool log exceptions and report false; the others
 * let them through.
 */
#include "compression/LZ4Compress.h"

#include <algorithm>
#include <exception>
#include <functional>

#include "compression/ByteSink.h"
#include "compression/ByteSource.h"
#include "compression/LZ4DecompressJob.h"
#include "compression/LZ4StreamReader.h"
#include "compression/LZ4StreamWriter.h"
#include "engine/Debug.h"

namespace qz {
namespace {

bool Guarded(const char* what, const std::filesystem::path& path, const std::function<void()>& body) {
  try {
    body();
    return true;
  } catch (const std::exception& failure) {
    engine::Debug::LogError(std::string(what) + " " + path.string() + " failed: " + failure.what());
    return false;
  }
}

}  // namespace

bool LZ4Compress::Compress(const std::filesystem::path& openFilePath, const std::filesystem::path& saveFilePath) {
  return Guarded("Compress", saveFilePath, [&] {
    FileSource source(openFilePath);
    FileSink sink(saveFilePath);
    LZ4StreamWriter writer(sink);
    std::vector<std::uint8_t>& buffer = mBuffer;
    WorkBuffer();
    for (;;) {
      auto piece = source.ReadView(buffer.size(), buffer);
      if (piece.empty()) break;
      writer.Write(piece);
    }
    // The writer may still hold up to 1 MiB, so committing before this flush would lose the tail.
    // Empty input emits no chunk, and the reader decodes zero bytes as an empty stream.
    writer.Flush();
    sink.Commit();
  });
}

bool LZ4Compress::Compress(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) {
  return Guarded("Compress", saveFilePath, [&] {
    FileSink sink(saveFilePath);
    LZ4StreamWriter writer(sink);
    // The slice size does not affect the output, since the writer cuts chunks every 1048576 bytes
    // of input however they arrive.
    for (std::size_t position = 0; position < data.size(); position += BUFFER_SIZE) {
      writer.Write(data.subspan(position, std::min<std::size_t>(BUFFER_SIZE, data.size() - position)));
    }
    writer.Flush();
    sink.Commit();
  });
}

std::vector<std::uint8_t> LZ4Compress::Decompress(std::span<const std::uint8_t> data) {
  MemorySource source(data);
  LZ4StreamReader reader(source);
  std::vector<std::uint8_t> out;
  // This only saves reallocations; when the length is unknown, ReadToEnd still decodes or throws
  // the precise error.
  if (auto length = LZ4StreamReader::DecodedLength(data)) out.reserve(*length);
  reader.ReadToEnd(out);
  return out;
}

bool LZ4Compress::DecompressCheck(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath) {
  return Guarded("Decompress", saveFilePath, [&] {
    LZ4DecompressJob job(data, saveFilePath, WorkBuffer());
    job.Run();
  });
}

}  // namespace qz

namespace qz {

// The parameters are taken by value so that they live in the coroutine frame, where the job's span
// over data stays valid across yields.
TaskBody LZ4Compress::Decompress(std::vector<std::uint8_t> data, std::filesystem::path saveFilePath) {
  // Shared ownership keeps this object, and so its work buffer, alive while the task is suspended;
  // the lock is null if no shared_ptr owns the object.
  auto keepAlive = weak_from_this().lock();
  LZ4DecompressJob job(data, saveFilePath, WorkBuffer());
  while (job.Step()) co_yield nullptr;
}

TaskBody LZ4Compress::Decompress(std::filesystem::path openFilePath, std::filesystem::path saveFilePath) {
  auto keepAlive = weak_from_this().lock();
  LZ4DecompressJob job(openFilePath, saveFilePath, WorkBuffer());
  while (job.Step()) co_yield nullptr;
}

}  // namespace qz
