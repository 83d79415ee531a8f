/*
 * Backs a byte stream with a C FILE handle that the constructor opens, so reads, writes and seeks
 * share that handle's one position. Failures become exceptions whose text is taken from errno, so
 * Fail has to run right after the call that failed. The owning pointer closes the file.
 */
#include "compression/FileStream.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>
#include <string>

#include "engine/FileError.h"

namespace qz {

FileStream::FileStream(const std::filesystem::path& path) : path_(path) {
  // "r+b" is tried first because "w+b" would truncate an existing file; errors other than ENOENT,
  // such as denied access, are reported without creating anything.
  std::FILE* file = std::fopen(path.c_str(), "r+b");
  if (!file && errno == ENOENT) file = std::fopen(path.c_str(), "w+b");
  if (!file) Fail("cannot open");
  file_.reset(file);
}

void FileStream::Fail(const char* what) const {
  throw std::runtime_error(std::string(what) + " " + engine::FileError::Describe(errno, path_));
}

std::size_t FileStream::Read(std::span<std::uint8_t> out) {
  std::size_t count = std::fread(out.data(), 1, out.size(), file_.get());
  // A short count may just be the end of the file, so ferror decides whether to throw.
  if (count < out.size() && std::ferror(file_.get())) Fail("cannot read");
  return count;
}

void FileStream::Write(std::span<const std::uint8_t> bytes) {
  if (std::fwrite(bytes.data(), 1, bytes.size(), file_.get()) != bytes.size()) Fail("cannot write");
}

std::int64_t FileStream::Length() const {
  // Bytes still in the stdio buffer are not in st_size, so they are pushed out before fstat.
  if (std::fflush(file_.get()) != 0) Fail("cannot write");
  struct stat status {};
  if (::fstat(fileno(file_.get()), &status) != 0) Fail("cannot read");
  return static_cast<std::int64_t>(status.st_size);
}

std::int64_t FileStream::Position() const {
  long position = std::ftell(file_.get());
  if (position < 0) Fail("cannot read");
  return position;
}

void FileStream::Seek(std::int64_t position) {
  if (position < 0) throw std::out_of_range("seek to negative position " + std::to_string(position));
  if (std::fseek(file_.get(), static_cast<long>(position), SEEK_SET) != 0) Fail("cannot seek");
}

void FileStream::Flush() {
  if (std::fflush(file_.get()) != 0) Fail("cannot write");
}

}  // namespace qz
