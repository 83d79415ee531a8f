#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/FileError.h"

namespace engine {

// A file or folder below a root that cannot be opened as asked: an unsafe
// name, a symbolic link in the way, a file where a folder belongs (or the
// reverse), or the system's own reason ("Disk full", ...). The message names
// the path and the reason.
class SafeFileError : public FileFailureError {
 public:
  using FileFailureError::FileFailureError;
};

// An open file descriptor, closed at the end of its life.
class FileHandle {
 public:
  FileHandle() = default;
  explicit FileHandle(int fd) : fd_(fd) {}
  FileHandle(FileHandle&& other) noexcept;
  FileHandle& operator=(FileHandle&& other) noexcept;
  ~FileHandle();

  int get() const { return fd_; }
  int release();
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// Files named from outside (server lists, pack members, script arguments),
// opened below a trusted root folder (the data folder) without ever following
// a symbolic link in any part of the name below the root. The kernel's
// openat2 with RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS does it where it exists;
// otherwise a walk from the root opens each folder with O_NOFOLLOW and refuses
// any link it meets. Every name passes SafePath's check first. The root itself
// may be a link: it is the caller's, not the outside's.
class SafeFile {
 public:
  enum class Access {
    Read,       // an existing file
    Write,      // created or emptied
    Append,     // created or appended to
    ReadWrite,  // an existing file, read and written
  };

  // Opens root/name; missing folders are not created. Throws SafeFileError.
  static FileHandle Open(const std::filesystem::path& root, std::string_view name, Access access);
  // With open(2) flags of the caller's choice (O_NOFOLLOW and O_CLOEXEC added).
  static FileHandle OpenWithFlags(const std::filesystem::path& root, std::string_view name, int flags);
  // The same as a C stream for an fopen mode ("r", "w", "a", "r+", "w+", "a+",
  // each optionally with "b"); throws SafeFileError, also for another mode.
  static std::FILE* OpenStream(const std::filesystem::path& root, std::string_view name, std::string_view mode);
  // The folder root/folder ("" is the root itself), created with its missing
  // parents when asked.
  static FileHandle OpenFolder(const std::filesystem::path& root, std::string_view folder, bool create);

  // The length of the regular file root/name; none when nothing has that
  // name. Throws SafeFileError for a folder, a link or anything else there.
  static std::optional<std::uint64_t> FileSize(const std::filesystem::path& root, std::string_view name);
  // Removes the file root/name (not a folder); false when it did not exist.
  static bool Remove(const std::filesystem::path& root, std::string_view name);
  // Renames root/from to root/to, replacing a file there.
  static void Rename(const std::filesystem::path& root, std::string_view from, std::string_view to);

  // Whether this kernel offers openat2 (the walk is used otherwise); tests may
  // turn it off to exercise the walk.
  static bool KernelResolvesBeneath();
  static void UseKernelResolve(bool use);

  // path as a name below root ("a/b.txt"); none when it does not lie below
  // root (lexically: both are normalised, nothing is resolved).
  static std::optional<std::string> NameBelow(const std::filesystem::path& root, const std::filesystem::path& path);

  // The folder part and the last part of a name ("a/b/c.txt": "a/b", "c.txt").
  static std::pair<std::string, std::string> SplitName(std::string_view name);

 private:
  friend class SafeTemporaryFile;
  static FileHandle OpenFolderOf(const std::filesystem::path& root, std::string_view folder, bool create,
                                 std::string_view reportedName);
};

// A new file written under a unique temporary name beside its destination
// below a root (created with O_EXCL | O_NOFOLLOW, so nothing planted under any
// name is followed), moved into place by Commit with one rename. Without
// Commit the temporary file is removed.
class SafeTemporaryFile {
 public:
  enum class Folders {
    MustExist,        // the destination's folder must exist already
    CreateOnCommit,   // a missing folder is made only by Commit; until then
                      // the file waits in the root, so a file that is never
                      // committed leaves no folder behind
  };
  // Creates the temporary file. Throws SafeFileError.
  SafeTemporaryFile(const std::filesystem::path& root, std::string_view name, Folders folders);
  SafeTemporaryFile(SafeTemporaryFile&& other) noexcept;
  SafeTemporaryFile& operator=(SafeTemporaryFile&&) = delete;
  ~SafeTemporaryFile();

  void Write(std::span<const std::uint8_t> bytes);
  std::uint64_t length() const { return length_; }
  // The open file, for reading back what was written (pread).
  int fd() const { return file_.get(); }
  // Closes the file and renames it to the destination, replacing a file
  // there; a folder there makes it fail.
  void Commit();
  const std::string& name() const { return name_; }
  // The temporary file's full path, for messages.
  std::filesystem::path temporaryPath() const;

 private:
  void Abandon() noexcept;

  std::filesystem::path root_;
  std::string name_;
  FileHandle folder_;  // where the temporary file is
  FileHandle file_;
  bool staged_ = false;  // in the root, waiting for its folder
  std::string folderName_, leaf_, temporaryLeaf_;
  std::uint64_t length_ = 0;
  bool committed_ = false;
};

}  // namespace engine
