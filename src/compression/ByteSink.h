#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {
class SafeTemporaryFile;
}

namespace qz {

// Bytes written front to back: an LZ4 stream's or a decompression's output.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(std::span<const std::uint8_t> bytes) = 0;
};

// A growable buffer in memory.
class MemorySink final : public ByteSink {
 public:
  void Write(std::span<const std::uint8_t> bytes) override { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
  std::vector<std::uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

// A new file, written under a temporary name beside the destination and
// renamed into place by Commit, so that a failure never leaves a partial file
// under the final name (an existing file is replaced only then). Without
// Commit the temporary file is removed. Standard output is written directly.
// A destination below the application's data folder is opened through
// engine::SafeFile: no link below that folder is followed, and the temporary
// file has a unique name.
class FileSink final : public ByteSink {
 public:
  explicit FileSink(std::filesystem::path destination);
  static FileSink StandardOutput();
  // Writes the destination itself, replacing an existing file at once; Commit
  // only closes it and without Commit the partial file is removed. For
  // callers that know a file is complete by other means and that save the
  // temporary file's directory operations.
  static FileSink InPlace(std::filesystem::path destination);
  // As the constructor, but the temporary file gets a fresh unique name
  // beside the destination ("NAME.tmp-XXXXXX", created exclusively, never
  // through a symbolic link), so that no existing file is ever truncated or
  // removed: for folders that are not the program's own (the tools' outputs).
  static FileSink Unique(std::filesystem::path destination);
  FileSink(FileSink&& other) noexcept;
  FileSink& operator=(FileSink&&) = delete;
  ~FileSink() override;

  void Write(std::span<const std::uint8_t> bytes) override;
  // Closes the file and renames it to its destination (unless in place).
  void Commit();
  std::uint64_t length() const { return length_; }
  const std::filesystem::path& destination() const { return destination_; }
  static std::filesystem::path TemporaryPathFor(const std::filesystem::path& destination);

 private:
  FileSink() = default;
  void Open();
  void OpenUnique();
  void Abandon() noexcept;

  std::filesystem::path destination_;
  std::filesystem::path temporary_;
  std::unique_ptr<engine::SafeTemporaryFile> confined_;
  int fd_ = -1;
  bool isStandardOutput_ = false;
  bool inPlace_ = false;
  std::uint64_t length_ = 0;
};

}  // namespace qz
