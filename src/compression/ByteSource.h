#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qz {

// Bytes read front to back: an LZ4 stream's input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;

  // The next byte, or none at the end of the input.
  virtual std::optional<std::uint8_t> ReadByte() = 0;
  // Up to count bytes; fewer only at the end of the input. The view stays
  // valid until the next read; scratch may hold the bytes.
  virtual std::span<const std::uint8_t> ReadView(std::size_t count, std::vector<std::uint8_t>& scratch) = 0;
  // Bytes consumed so far.
  virtual std::uint64_t offset() const = 0;
  // What the bytes come from, for error messages.
  virtual std::string description() const = 0;
};

// A view of bytes in memory; reads copy nothing.
class MemorySource final : public ByteSource {
 public:
  explicit MemorySource(std::span<const std::uint8_t> data) : data_(data) {}

  std::optional<std::uint8_t> ReadByte() override;
  std::span<const std::uint8_t> ReadView(std::size_t count, std::vector<std::uint8_t>& scratch) override;
  std::uint64_t offset() const override { return position_; }
  std::string description() const override { return "memory"; }

 private:
  std::span<const std::uint8_t> data_;
  std::size_t position_ = 0;
};

// A file opened for reading, or standard input.
class FileSource final : public ByteSource {
 public:
  explicit FileSource(const std::filesystem::path& path);
  static std::unique_ptr<FileSource> StandardInput();

  std::optional<std::uint8_t> ReadByte() override;
  std::span<const std::uint8_t> ReadView(std::size_t count, std::vector<std::uint8_t>& scratch) override;
  std::uint64_t offset() const override { return position_; }
  std::string description() const override { return path_.string(); }

 private:
  struct Closer {
    bool owned = true;
    void operator()(std::FILE* file) const {
      if (owned) std::fclose(file);
    }
  };
  FileSource(std::FILE* file, std::filesystem::path name, bool owned);
  void ThrowIfFailed() const;

  std::unique_ptr<std::FILE, Closer> file_;
  std::filesystem::path path_;
  std::uint64_t position_ = 0;
};

}  // namespace qz
