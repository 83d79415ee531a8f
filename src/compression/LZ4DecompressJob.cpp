/*
 * Couples a stream reader to a file sink through a buffer owned by the caller. The source is
 * opened before the sink and sits on the heap, where the reader refers to it. A Step that reads
 * nothing commits the file, so the buffer must not be empty and Step must not be called again
 * after false.
 */
#include "compression/LZ4DecompressJob.h"

namespace qz {

LZ4DecompressJob::LZ4DecompressJob(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath,
                                   std::span<std::uint8_t> buffer)
    : source_(std::make_unique<MemorySource>(data)),
      sink_(saveFilePath),
      reader_(*source_),
      buffer_(buffer) {}

LZ4DecompressJob::LZ4DecompressJob(const std::filesystem::path& openFilePath, const std::filesystem::path& saveFilePath,
                                   std::span<std::uint8_t> buffer)
    : source_(std::make_unique<FileSource>(openFilePath)), sink_(saveFilePath), reader_(*source_), buffer_(buffer) {}

bool LZ4DecompressJob::Step() {
  std::size_t count = reader_.Read(buffer_);
  if (count == 0) {
    sink_.Commit();
    return false;
  }
  sink_.Write(buffer_.first(count));
  return true;
}

void LZ4DecompressJob::Run() {
  while (Step()) {
  }
}

}  // namespace qz
