#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/FileError.h"

namespace qz {

// What a list line promises about a file once it is decompressed.
struct ExpectedFile {
  std::optional<std::uint64_t> length;  // none: the list gives none
  std::optional<std::string> md5;       // 32 hexadecimal digits, either case
};

// Why an install did not happen.
enum class EInstallFailure {
  None,
  Decompress,  // the stream is corrupt, or decompresses to another length than listed
  Mismatch,    // the bytes are not what the list says (MD5)
  Write,       // the file could not be written (fileFailure says whether the disk is full, ...)
};

struct InstallResult {
  EInstallFailure failure = EInstallFailure::None;
  std::string message;  // what failed and where; empty on success
  engine::EFileFailure fileFailure = engine::EFileFailure::None;  // of a Write failure
  std::string md5;      // of the installed bytes, 32 upper-case digits (when hashed)
  std::uint64_t length = 0;
  bool ok() const { return failure == EInstallFailure::None; }
};

// Decompresses one LZ4 stream into root/name, confined below root (no link
// followed), and keeps it only when the output's length and MD5 match what is
// expected. Decompression stops with a failure as soon as the output passes
// the expected length, so a bomb never reaches the disk in full; nothing is
// left behind on failure. Runs in one call, or one slice of output per Step
// (a task per frame).
class VerifiedInstall {
 public:
  enum class EPlacement {
    // Under a unique temporary name, renamed into place once verified: the
    // destination never holds anything unverified.
    Temporary,
    // The destination itself, removed on failure: for files whose
    // installation is marked by other means (a record line written once the
    // file is verified), which saves the rename's directory operations.
    InPlace,
  };

  // stream and buffer must outlive the install; buffer is the unit of each
  // read of output (its size bounds the memory besides the reader's chunk).
  struct Options {
    EPlacement placement = EPlacement::Temporary;
    // Hash the output (result.md5) even when no MD5 is expected: for a caller
    // that records it. Hashing costs as much as decompressing, so it is asked for.
    bool hashOutput = true;
  };

  VerifiedInstall(std::span<const std::uint8_t> stream, const std::filesystem::path& root, std::string_view name,
                  ExpectedFile expected, std::span<std::uint8_t> buffer, Options options);
  ~VerifiedInstall();
  VerifiedInstall(const VerifiedInstall&) = delete;
  VerifiedInstall& operator=(const VerifiedInstall&) = delete;

  // One slice; false once the install has ended, successfully or not.
  bool Step();
  const InstallResult& result() const { return result_; }

  static InstallResult Run(std::span<const std::uint8_t> stream, const std::filesystem::path& root,
                           std::string_view name, const ExpectedFile& expected, std::span<std::uint8_t> buffer,
                           Options options);
  // Whether installs compare what they wrote with what is expected; on by
  // default. Only the verification benchmark turns it off, to measure its cost.
  static void SetVerifying(bool verifying);
  static bool verifying();

 private:
  class Destination;
  struct Work;
  bool Fail(EInstallFailure failure, std::string message);
  bool FailOnWrite(const std::exception& failure);
  bool Finish();

  std::string where_;
  ExpectedFile expected_;
  std::span<std::uint8_t> buffer_;
  bool verify_;
  bool hash_;
  std::unique_ptr<Work> work_;
  InstallResult result_;
  bool ended_ = false;
};

}  // namespace qz
