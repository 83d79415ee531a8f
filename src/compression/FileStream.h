#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

#include "compression/Stream.h"

namespace qz {

// A file opened for reading and writing, created if missing (an existing
// file keeps its bytes until they are overwritten), positioned at 0.
class FileStream final : public Stream {
 public:
  explicit FileStream(const std::filesystem::path& path);

  std::size_t Read(std::span<std::uint8_t> out) override;
  void Write(std::span<const std::uint8_t> bytes) override;
  std::int64_t Length() const override;
  std::int64_t Position() const override;
  void Seek(std::int64_t position) override;
  void Flush() override;

 private:
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  [[noreturn]] void Fail(const char* what) const;

  std::filesystem::path path_;
  std::unique_ptr<std::FILE, Closer> file_;
};

}  // namespace qz
