#pragma once

#include <filesystem>
#include <string>

namespace engine {

// Turns a failed file operation's errno into a text that names the path.
// Loaders keep such texts as their error and the resource manager reads the
// words: lack of space gives "Disk full", a file held by somebody else gives
// "Sharing violation".
class FileError {
 public:
  static constexpr const char* kDiskFull = "Disk full";
  static constexpr const char* kSharingViolation = "Sharing violation";

  // "<path>: Disk full (No space left on device)", "<path>: No such file or directory", ...
  static std::string Describe(int errorNumber, const std::filesystem::path& path);
  // As Describe, for a failed lock request, where EACCES and EAGAIN mean the
  // file is held by another process.
  static std::string DescribeLock(int errorNumber, const std::filesystem::path& path);

  // The reason alone, without the path.
  static std::string Reason(int errorNumber, bool onLock = false);
  static bool IsDiskFull(int errorNumber);
  static bool IsSharingViolation(int errorNumber, bool onLock = false);
};

}  // namespace engine
