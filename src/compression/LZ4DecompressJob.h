#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

#include "compression/ByteSink.h"
#include "compression/ByteSource.h"
#include "compression/LZ4StreamReader.h"

namespace qz {

// Decompresses one LZ4 stream into a new file, one slice at a time: each Step
// reads up to buffer.size() bytes of output and writes them. The file appears
// under its name only once the whole stream has been read; a failure (thrown
// by Step) or an abandoned job leaves no file behind.
class LZ4DecompressJob {
 public:
  // The stream held in memory; data must outlive the job.
  LZ4DecompressJob(std::span<const std::uint8_t> data, const std::filesystem::path& saveFilePath,
                   std::span<std::uint8_t> buffer);
  // The stream read from a file.
  LZ4DecompressJob(const std::filesystem::path& openFilePath, const std::filesystem::path& saveFilePath,
                   std::span<std::uint8_t> buffer);
  LZ4DecompressJob(const LZ4DecompressJob&) = delete;
  LZ4DecompressJob& operator=(const LZ4DecompressJob&) = delete;

  // One slice; false once the stream has ended and the file is in place.
  bool Step();
  // Steps until the end.
  void Run();

 private:
  std::unique_ptr<ByteSource> source_;
  FileSink sink_;
  LZ4StreamReader reader_;
  std::span<std::uint8_t> buffer_;
};

}  // namespace qz
