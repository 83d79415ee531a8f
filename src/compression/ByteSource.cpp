/*
 * Supplies input bytes from memory or a C stream through one interface, with position_ counting
 * what was consumed. End of input gives nullopt or a short view; a read error in FileSource throws
 * instead.
 */
#include "compression/ByteSource.h"

#include <algorithm>
#include <cerrno>

#include "compression/CompressError.h"
#include "engine/FileError.h"

namespace qz {

std::optional<std::uint8_t> MemorySource::ReadByte() {
  if (position_ >= data_.size()) return std::nullopt;
  return data_[position_++];
}

std::span<const std::uint8_t> MemorySource::ReadView(std::size_t count, std::vector<std::uint8_t>&) {
  // With 10 bytes, position 8 and count 5, the view holds 2 bytes; at the end it is empty.
  std::size_t available = std::min(count, data_.size() - position_);
  auto view = data_.subspan(position_, available);
  position_ += available;
  return view;
}

FileSource::FileSource(const std::filesystem::path& path)
    : file_(std::fopen(path.c_str(), "rb"), Closer{true}), path_(path) {
  if (!file_) throw CompressError("cannot open " + engine::FileError::Describe(errno, path));
}

FileSource::FileSource(std::FILE* file, std::filesystem::path name, bool owned)
    : file_(file, Closer{owned}), path_(std::move(name)) {}

std::unique_ptr<FileSource> FileSource::StandardInput() {
  // Not owned, so Closer leaves stdin open. Plain new is needed because make_unique cannot reach
  // the private constructor.
  return std::unique_ptr<FileSource>(new FileSource(stdin, "standard input", false));
}

void FileSource::ThrowIfFailed() const {
  // getc and fread report end of file and failure alike; ferror tells them apart.
  if (std::ferror(file_.get())) throw CompressError("cannot read " + engine::FileError::Describe(errno, path_));
}

std::optional<std::uint8_t> FileSource::ReadByte() {
  int c = std::getc(file_.get());
  if (c == EOF) {
    ThrowIfFailed();
    return std::nullopt;
  }
  ++position_;
  return static_cast<std::uint8_t>(c);
}

std::span<const std::uint8_t> FileSource::ReadView(std::size_t count, std::vector<std::uint8_t>& scratch) {
  // The buffer only grows, so repeated reads can reuse it; the returned span gives the valid
  // length.
  if (scratch.size() < count) scratch.resize(count);
  std::size_t got = std::fread(scratch.data(), 1, count, file_.get());
  if (got < count) ThrowIfFailed();
  position_ += got;
  return std::span<const std::uint8_t>(scratch.data(), got);
}

}  // namespace qz
