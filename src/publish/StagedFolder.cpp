/*
 * Fills a temporary sibling of the target and exchanges the two by rename. The constructor creates
 * the sibling, Write, Link and CopySymlink fill it through PathOf, and Commit swaps it in. The
 * destructor removes whatever the staging name holds at that point, so it needs no record of
 * whether Commit ran.
 */
#include "publish/StagedFolder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

#include "engine/FileError.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

// Reads errno, so nothing that could change it may run between the failing call and this one.
std::runtime_error Failure(const std::string& what, const fs::path& path) {
  return std::runtime_error(what + " " + engine::FileError::Describe(errno, path));
}

// A fresh, empty folder beside target, named after it.
fs::path MakeStagingFolder(const fs::path& target) {
  // Sharing the target's parent keeps both on one file system, as rename requires. mkdtemp
  // overwrites the six X in place, hence the writable string.
  std::string pattern = (target.parent_path() / ("." + target.filename().string() + ".publishing-XXXXXX")).string();
  if (::mkdtemp(pattern.data()) == nullptr) throw Failure("cannot create a folder beside", target);
  return pattern;
}

}  // namespace

StagedFolder::StagedFolder(fs::path target) : target_(std::move(target)) {
  fs::create_directories(target_.parent_path());
  staging_ = MakeStagingFolder(target_);
}

StagedFolder::~StagedFolder() {
  // A destructor must not throw, so a failed cleanup is ignored.
  std::error_code ignored;
  fs::remove_all(staging_, ignored);
}

fs::path StagedFolder::PathOf(const std::string& relative) {
  fs::path path = staging_ / relative;
  fs::create_directories(path.parent_path());
  return path;
}

void StagedFolder::Write(const std::string& relative, const std::string& bytes) {
  const fs::path path = PathOf(relative);
  // O_EXCL refuses a path that is already there. Opening a hard link made by Link for writing
  // would change the old folder's file too.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) throw Failure("cannot create", path);
  std::string_view rest = bytes;
  while (!rest.empty()) {
    ssize_t written = ::write(fd, rest.data(), rest.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) {
      // close may overwrite errno, which Failure still needs.
      int error = errno;
      ::close(fd);
      errno = error;
      throw Failure("cannot write", path);
    }
    // write may accept fewer bytes than asked; the loop goes on with the rest.
    rest.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) throw Failure("cannot write", path);
}

void StagedFolder::Link(const std::string& relative, const fs::path& existing) {
  const fs::path path = PathOf(relative);
  if (::link(existing.c_str(), path.c_str()) != 0) throw Failure("cannot link " + existing.string() + " as", path);
}

void StagedFolder::CopySymlink(const std::string& relative, const fs::path& existing) {
  fs::copy_symlink(existing, PathOf(relative));
}

void StagedFolder::Commit() {
  std::error_code error;
  // symlink_status doesn't follow links, so a dangling link at the target counts as existing and
  // is exchanged.
  const bool replacing = fs::exists(fs::symlink_status(target_, error));
  // An exchange needs both names to exist. With RENAME_NOREPLACE, a target that appears after the
  // check makes the rename fail instead of being overwritten.
  const unsigned flags = replacing ? RENAME_EXCHANGE : RENAME_NOREPLACE;
  if (::renameat2(AT_FDCWD, staging_.c_str(), AT_FDCWD, target_.c_str(), flags) != 0) {
    throw Failure("cannot put " + staging_.string() + " in place of", target_);
  }
  // The staging name now holds the old folder (or nothing); the destructor removes it.
}

}  // namespace qz
