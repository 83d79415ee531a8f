/*
 * Reads whole files into memory under a byte limit and replaces files in one step. The path and
 * descriptor reads, except ReadHead, meet in ReadRest, which reports failure through an
 * error_code; the throwing forms turn that into a WholeFileError naming the path. Both writes go
 * through a SafeTemporaryFile that is committed only after its bytes are written.
 */
#include "engine/WholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/FileError.h"
#include "engine/SafeFile.h"

namespace engine {
namespace {

std::error_code SystemError(int errorNumber) { return std::error_code(errorNumber, std::generic_category()); }

// Everything left in fd, or none with error set once more than limit bytes
// turn up. The size the file claims only reserves memory: files such as those
// of /proc say 0 and still have bytes.
std::optional<std::vector<std::uint8_t>> ReadRest(int fd, std::uint64_t limit, std::error_code& error) {
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    error = SystemError(errno);
    return std::nullopt;
  }
  if (S_ISDIR(info.st_mode)) {
    error = std::make_error_code(std::errc::is_a_directory);
    return std::nullopt;
  }
  const auto claimed = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
  // Refuses an oversized regular file before any memory is reserved for it. The check in the loop
  // is still needed for files that grow or state no true size.
  if (S_ISREG(info.st_mode) && claimed > limit) {
    error = std::make_error_code(std::errc::file_too_large);
    return std::nullopt;
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(static_cast<std::size_t>(claimed));
  std::uint8_t buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      // A signal interrupted the read before any data came; nothing is lost by trying again.
      if (errno == EINTR) continue;
      error = SystemError(errno);
      return std::nullopt;
    }
    if (got == 0) break;
    // Compares with the room left, because adding to the size could overflow near kNoLimit; bytes
    // never exceeds limit, so the subtraction cannot wrap. With a limit of 100000, a first piece
    // of 65536 leaves 34464: a second of exactly that size fits, one byte more is refused.
    if (static_cast<std::uint64_t>(got) > limit - bytes.size()) {
      error = std::make_error_code(std::errc::file_too_large);
      return std::nullopt;
    }
    bytes.insert(bytes.end(), buffer, buffer + got);
  }
  // Success must not leave an error from the caller's earlier use of the variable.
  error.clear();
  return bytes;
}

[[noreturn]] void ThrowReadError(const std::filesystem::path& path, std::error_code error) {
  throw WholeFileError("cannot read " + FileError::Describe(error.value(), path), error);
}

// If Write throws, Commit is not reached and the target keeps its old content.
void WriteThrough(SafeTemporaryFile file, std::span<const std::uint8_t> bytes) {
  file.Write(bytes);
  file.Commit();
}

}  // namespace

std::optional<std::vector<std::uint8_t>> WholeFile::TryRead(const std::filesystem::path& path, std::uint64_t limit,
                                                            std::error_code& error) {
  // O_CLOEXEC keeps the descriptor from leaking into programs the process starts meanwhile.
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) {
    error = SystemError(errno);
    return std::nullopt;
  }
  return ReadRest(file.get(), limit, error);
}

std::optional<std::string> WholeFile::TryReadText(const std::filesystem::path& path, std::uint64_t limit,
                                                  std::error_code& error) {
  auto bytes = TryRead(path, limit, error);
  if (!bytes) return std::nullopt;
  // The bytes are copied unchanged: no encoding check and no line-end conversion.
  return std::string(bytes->begin(), bytes->end());
}

std::vector<std::uint8_t> WholeFile::Read(const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code error;
  auto bytes = TryRead(path, limit, error);
  if (!bytes) ThrowReadError(path, error);
  return std::move(*bytes);
}

std::string WholeFile::ReadText(const std::filesystem::path& path, std::uint64_t limit) {
  std::error_code error;
  auto text = TryReadText(path, limit, error);
  if (!text) ThrowReadError(path, error);
  return std::move(*text);
}

// Reads from fd's current position and leaves it moved; closing fd remains the caller's job.
std::optional<std::vector<std::uint8_t>> WholeFile::TryReadOpen(int fd, std::uint64_t limit, std::error_code& error) {
  return ReadRest(fd, limit, error);
}

std::vector<std::uint8_t> WholeFile::ReadHead(const std::filesystem::path& path, std::size_t count) {
  FileHandle file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!file) ThrowReadError(path, SystemError(errno));
  std::vector<std::uint8_t> bytes(count);
  std::size_t filled = 0;
  // read may return less than asked for, so it repeats until count bytes or the end of the file.
  // With a count of 512, a file of 100 bytes stops at 100 and the resize drops the unused 412.
  while (filled < count) {
    ssize_t got = ::read(file.get(), bytes.data() + filled, count - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) ThrowReadError(path, SystemError(errno));
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  bytes.resize(filled);
  return bytes;
}

std::vector<std::uint8_t> WholeFile::ReadBelow(const std::filesystem::path& root, std::string_view name,
                                               std::uint64_t limit) {
  // Open reports its failures by its own exception, so only errors while reading become a
  // WholeFileError.
  FileHandle file = SafeFile::Open(root, name, SafeFile::Access::Read);
  std::error_code error;
  auto bytes = ReadRest(file.get(), limit, error);
  if (!bytes) ThrowReadError(root / name, error);
  return std::move(*bytes);
}

void WholeFile::Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path folder = path.parent_path();
  // A bare name such as "a.txt" has no parent path; the temporary file then goes into the current
  // folder.
  if (folder.empty()) folder = ".";
  WriteThrough(SafeTemporaryFile(folder, path.filename().string(), SafeTemporaryFile::Folders::MustExist), bytes);
}

void WholeFile::WriteBelow(const std::filesystem::path& root, std::string_view name,
                           std::span<const std::uint8_t> bytes) {
  WriteThrough(SafeTemporaryFile(root, name, SafeTemporaryFile::Folders::CreateOnCommit), bytes);
}

}  // namespace engine
