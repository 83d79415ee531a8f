#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace engine {

// A whole file that could not be read or written; the message names the path
// and the reason, code() is the reason itself.
class WholeFileError : public std::runtime_error {
 public:
  WholeFileError(const std::string& message, std::error_code code) : std::runtime_error(message), code_(code) {}
  std::error_code code() const { return code_; }

 private:
  std::error_code code_;
};

// Files read or written in one piece. A read is bounded: a file longer than
// its limit is refused (std::errc::file_too_large) rather than read into
// memory. The other reasons are std::errc::no_such_file_or_directory for
// nothing there, std::errc::is_a_directory for a folder, or the system's own.
// Paths here are the program's own (settings, content folders, the tools'
// inputs); names from outside go through the *Below forms, which open below a
// root without following any link (engine/SafeFile.h).
class WholeFile {
 public:
  static constexpr std::uint64_t kNoLimit = UINT64_MAX;

  // The file's bytes; none with error set when it cannot be read.
  static std::optional<std::vector<std::uint8_t>> TryRead(const std::filesystem::path& path, std::uint64_t limit,
                                                          std::error_code& error);
  static std::optional<std::string> TryReadText(const std::filesystem::path& path, std::uint64_t limit,
                                                std::error_code& error);
  // As TryRead, throwing WholeFileError ("cannot read <path>: No such file or
  // directory").
  static std::vector<std::uint8_t> Read(const std::filesystem::path& path, std::uint64_t limit = kNoLimit);
  static std::string ReadText(const std::filesystem::path& path, std::uint64_t limit = kNoLimit);
  // The rest of a file just opened (fd stays open).
  static std::optional<std::vector<std::uint8_t>> TryReadOpen(int fd, std::uint64_t limit, std::error_code& error);
  // The first count bytes of the file (all of it when it is shorter).
  static std::vector<std::uint8_t> ReadHead(const std::filesystem::path& path, std::size_t count);

  // root/name, never through a link below root; SafeFileError when it cannot
  // be opened, WholeFileError when it is too long or cannot be read.
  static std::vector<std::uint8_t> ReadBelow(const std::filesystem::path& root, std::string_view name,
                                             std::uint64_t limit);

  // Replaces path with bytes through a unique temporary name beside it
  // (created exclusively, never through a link) renamed into place when
  // complete; path's folder must exist. Throws SafeFileError (UnsafePathError
  // for a path without a usable file name).
  static void Write(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);
  // The same for root/name, no link below root followed; a missing folder of
  // name is created when the file is complete.
  static void WriteBelow(const std::filesystem::path& root, std::string_view name, std::span<const std::uint8_t> bytes);
};

}  // namespace engine
