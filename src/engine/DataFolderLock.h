#pragma once

#include <chrono>
#include <filesystem>
#include <stdexcept>

#include "engine/SafeFile.h"

namespace engine {

// Another process holds the folder's lock.
class DataFolderInUseError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An exclusive lock (flock) on the lock file of a data folder, held for the
// lock's whole life, so that two runs never write the same folder at once.
// The lock file holds the holder's process id; the kernel drops the lock when
// the process ends, however it ends.
class DataFolderLock {
 public:
  static constexpr const char* LOCK_FILE_NAME = "qzclient.lock";

  // Takes the lock, waiting up to wait for another holder to let go. Throws
  // DataFolderInUseError ("data folder F is in use by another run (pid N)"),
  // or SafeFileError when the lock file cannot be opened.
  static DataFolderLock Acquire(const std::filesystem::path& folder, std::chrono::milliseconds wait);

  DataFolderLock(DataFolderLock&&) noexcept = default;
  DataFolderLock& operator=(DataFolderLock&&) noexcept = default;

 private:
  explicit DataFolderLock(FileHandle file) : file_(std::move(file)) {}
  FileHandle file_;
};

}  // namespace engine
