#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace engine {

// The kinds of file failure the client tells the player apart; everything
// else (a missing file, a refused name, the network) is None.
enum class EFileFailure : std::uint8_t {
  None,
  DiskFull,          // no space or quota left
  SharingViolation,  // the file is held by somebody else
};

// A failed file operation that keeps the errno behind it, so that callers
// read its kind instead of its words.
class FileFailureError : public std::runtime_error {
 public:
  explicit FileFailureError(const std::string& message, int errorNumber = 0, bool onLock = false)
      : std::runtime_error(message), errorNumber_(errorNumber), onLock_(onLock) {}
  // The system's errno behind it; 0 for a refusal of our own.
  int errorNumber() const { return errorNumber_; }
  EFileFailure failure() const;

 private:
  int errorNumber_;
  bool onLock_;
};

// Turns a failed file operation's errno into a text that names the path and
// into its kind. The texts of the kinds, "Disk full" and "Sharing
// violation", are what the player and the log see.
class FileError {
 public:
  static constexpr std::string_view kDiskFull = "Disk full";
  static constexpr std::string_view kSharingViolation = "Sharing violation";

  // "<path>: Disk full (No space left on device)", "<path>: No such file or directory", ...
  static std::string Describe(int errorNumber, const std::filesystem::path& path);
  // As Describe, for a failed lock request, where EACCES and EAGAIN mean the
  // file is held by another process.
  static std::string DescribeLock(int errorNumber, const std::filesystem::path& path);

  // The reason alone, without the path.
  static std::string Reason(int errorNumber, bool onLock = false);

  static EFileFailure Classify(int errorNumber, bool onLock = false);
  // The kind behind an exception: a FileFailureError's or a filesystem
  // error's errno; None for anything else.
  static EFileFailure Classify(const std::exception& failure);
  // The kind a text names by its words: only for texts that arrive as text
  // (from a script); the client's own failures carry their kind.
  static EFileFailure ClassifyText(std::string_view text);
  // "Disk full", "Sharing violation"; empty for None.
  static std::string_view Text(EFileFailure failure);
};

}  // namespace engine
