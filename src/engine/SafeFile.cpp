/*
 * Opens, measures, renames and removes files below a root folder without following a symbolic link
 * in the part of the name below that root. A name is checked as text first, then resolved in one
 * openat2 call or, where that is not possible, by a walk that holds a descriptor for each folder
 * while opening the next. Work on the last part of a name is done relative to an open folder
 * descriptor, so swapping a folder on disk cannot redirect it. SafeTemporaryFile builds on the
 * same folder opening: construct, Write, then Commit, with Abandon cleaning up on the other ways
 * out.
 */
#include "engine/SafeFile.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <utility>
#include <vector>

#include "engine/FileError.h"
#include "engine/SafePath.h"

namespace engine {
namespace {

// Permission bits for newly created files and folders; the process umask can still take bits away.
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;
constexpr std::size_t kMaxLeafLength = 255;

std::atomic<bool>& KernelResolveEnabled() {
  static std::atomic<bool> enabled{true};
  return enabled;
}

// Unavailable (old kernel) or filtered (seccomp): the walk takes over.
std::atomic<bool>& KernelResolveMissing() {
  // Once set, this stays set for the rest of the process, so later opens go straight to the walk
  // without trying the system call again.
  static std::atomic<bool> missing{false};
  return missing;
}

std::string Where(const std::filesystem::path& root, std::string_view name) {
  return (root / std::filesystem::path(std::string(name))).string();
}

[[noreturn]] void Fail(const std::filesystem::path& root, std::string_view name, const std::string& reason,
                       int error = 0) {
  throw SafeFileError(Where(root, name) + ": " + reason, error);
}

// ELOOP and EXDEV are what openat2 reports when its resolve rules are broken: a link met under
// RESOLVE_NO_SYMLINKS, or an escape under RESOLVE_BENEATH. The number travels in the exception
// because callers test it for ENOENT.
[[noreturn]] void FailWithErrno(const std::filesystem::path& root, std::string_view name, int error) {
  if (error == ELOOP) Fail(root, name, "refused: a part of the name is a symbolic link", error);
  if (error == EXDEV) Fail(root, name, "refused: the name leads outside its folder", error);
  Fail(root, name, FileError::Reason(error), error);
}

void CheckName(std::string_view name) {
  std::string refused = SafePath::Check(name);
  if (!refused.empty()) throw UnsafePathError(std::string(name), refused);
}

// The non-empty parts of a checked name, "." dropped.
std::vector<std::string> PartsOf(std::string_view name) {
  // For "a//./b" the slices are "a", "", "." and "b", and the result is "a", "b". The last slice
  // ends at the name's size, so start becomes size + 1 and the loop stops.
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

FileHandle OpenRoot(const std::filesystem::path& root) {
  int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) throw SafeFileError(root.string() + ": cannot open the folder: " + FileError::Reason(errno));
  return FileHandle(fd);
}

// Why one part could not be opened: a link, a file where a folder belongs, ...
[[noreturn]] void FailOnPart(const std::filesystem::path& root, std::string_view name, int at,
                             const std::string& part, int error, bool wantFolder) {
  // This look happens after the failed call and only serves to word the message. The original
  // error comes in as a parameter because fstatat may overwrite errno, and it is reported when the
  // look explains nothing.
  struct stat status {};
  if (::fstatat(at, part.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISLNK(status.st_mode)) Fail(root, name, "refused: \"" + part + "\" is a symbolic link", ELOOP);
    if (wantFolder && !S_ISDIR(status.st_mode))
      Fail(root, name, "\"" + part + "\" is a file where a folder belongs", ENOTDIR);
    if (!wantFolder && S_ISDIR(status.st_mode))
      Fail(root, name, "\"" + part + "\" is a folder where a file belongs", EISDIR);
  }
  FailWithErrno(root, name, error);
}

// One step of the walk: the folder part below at, never through a link.
FileHandle OpenFolderPart(const std::filesystem::path& root, std::string_view name, int at, const std::string& part,
                          bool create) {
  // EEXIST is no failure here: the folder may have been there before or been made by another
  // process meanwhile. The open below decides whether the thing found is really a folder.
  if (create && ::mkdirat(at, part.c_str(), kFolderMode) != 0 && errno != EEXIST)
    FailOnPart(root, name, at, part, errno, true);
  int fd = ::openat(at, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) FailOnPart(root, name, at, part, errno, true);
  return FileHandle(fd);
}

// openat2 below rootFd; -1 with errno, or -2 when the kernel cannot do it.
int KernelOpenBeneath(int rootFd, std::string_view name, int flags, mode_t mode) {
  // -2 is kept apart from -1 so that callers can tell "use the walk" from a real failure, for
  // which errno holds the reason.
  if (!KernelResolveEnabled().load() || KernelResolveMissing().load()) return -2;
  open_how how{};
  how.flags = static_cast<std::uint64_t>(flags);
  // openat2 rejects a non-zero mode with EINVAL when no file is to be created, unlike open, which
  // ignores it.
  how.mode = (flags & O_CREAT) ? mode : 0;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS;
  std::string path(name);
  long fd = ::syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
  if (fd < 0 && (errno == ENOSYS || errno == EPERM || errno == E2BIG)) {
    KernelResolveMissing().store(true);
    return -2;
  }
  if (fd < 0 && errno == EINVAL) return -2;  // a resolve flag this kernel does not know: the walk, this once
  return static_cast<int>(fd);
}

int FlagsOf(SafeFile::Access access) {
  switch (access) {
    case SafeFile::Access::Read: return O_RDONLY;
    case SafeFile::Access::Write: return O_WRONLY | O_CREAT | O_TRUNC;
    case SafeFile::Access::Append: return O_WRONLY | O_CREAT | O_APPEND;
    case SafeFile::Access::ReadWrite: return O_RDWR;
  }
  // Reached only by a value outside the enumeration, which then gets the flags that change nothing
  // on disk.
  return O_RDONLY;
}

// fopen's modes as open flags; none for another mode.
std::optional<int> FlagsOfMode(std::string_view mode) {
  // Dropping 'b' wherever it stands makes "rb+" and "r+b" both "r+"; on Linux the letter has no
  // effect.
  std::string plain;
  for (char c : mode)
    if (c != 'b') plain += c;
  if (plain == "r") return O_RDONLY;
  if (plain == "w") return O_WRONLY | O_CREAT | O_TRUNC;
  if (plain == "a") return O_WRONLY | O_CREAT | O_APPEND;
  if (plain == "r+") return O_RDWR;
  if (plain == "w+") return O_RDWR | O_CREAT | O_TRUNC;
  if (plain == "a+") return O_RDWR | O_CREAT | O_APPEND;
  return std::nullopt;
}

// A read-only open of a folder succeeds; a file was asked for.
// Only a regular file is handed out: a folder, or a FIFO or device planted
// under the name (opened without blocking), is refused. The descriptor
// blocks again as usual.
FileHandle RequireRegularFile(const std::filesystem::path& root, std::string_view name, FileHandle opened) {
  struct stat status {};
  // The check is made on the open descriptor, not on the name, so it describes exactly the file
  // being handed out even if the name is replaced meanwhile.
  if (::fstat(opened.get(), &status) != 0) FailWithErrno(root, name, errno);
  if (S_ISDIR(status.st_mode)) Fail(root, name, "a folder where a file belongs", EISDIR);
  if (!S_ISREG(status.st_mode)) Fail(root, name, "refused: not a regular file");
  // OpenWithFlags added O_NONBLOCK only to get through the open; the other status flags, such as
  // O_APPEND, are kept.
  int flags = ::fcntl(opened.get(), F_GETFL);
  if (flags >= 0) ::fcntl(opened.get(), F_SETFL, flags & ~O_NONBLOCK);
  return opened;
}

// The process id separates running processes and the atomic counter separates calls and threads
// within one. Process 1234 gets ".1234-0.download" first, then ".1234-1.download".
std::string UniqueSuffix() {
  static std::atomic<unsigned> counter{0};
  return "." + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".download";
}

}  // namespace

// The source is left with -1, so only one of the two handles closes the descriptor.
FileHandle::FileHandle(FileHandle&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileHandle& FileHandle::operator=(FileHandle&& other) noexcept {
  if (this != &other) {
    // The old descriptor must be closed before it is overwritten or it would leak. The folder walk
    // relies on this to let go of each parent.
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

FileHandle::~FileHandle() {
  if (fd_ >= 0) ::close(fd_);
}

// Gives up ownership without closing: from here on the caller must close the descriptor.
int FileHandle::release() { return std::exchange(fd_, -1); }

std::optional<std::string> SafeFile::NameBelow(const std::filesystem::path& root, const std::filesystem::path& path) {
  // A relative path cannot be compared with an absolute one by text alone, so a mixed pair counts
  // as not below.
  if (root.empty() || path.is_absolute() != root.is_absolute()) return std::nullopt;
  // With root "/data", "/data/a/../b.txt" gives "b.txt", while "/data2/x" gives "../data2/x" and
  // is turned down. A name such as "..x" passes, since the test wants the slash after the dots.
  std::filesystem::path relative = path.lexically_normal().lexically_relative(root.lexically_normal());
  std::string name = relative.generic_string();
  if (relative.empty() || name == "." || name == ".." || name.starts_with("../")) return std::nullopt;
  return name;
}

// Trailing slashes go first, so "a/b/" splits into "a" and "b" rather than leaving an empty last
// part. A name without a slash gets "" as its folder, which OpenFolderOf takes as the root itself.
std::pair<std::string, std::string> SafeFile::SplitName(std::string_view name) {
  while (!name.empty() && name.back() == '/') name.remove_suffix(1);
  std::size_t slash = name.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(name)};
  return {std::string(name.substr(0, slash)), std::string(name.substr(slash + 1))};
}

bool SafeFile::KernelResolvesBeneath() {
  if (KernelResolveMissing().load()) return false;
  FileHandle root = OpenRoot("/");
  // Opening "." is a probe that creates nothing. A result of -1 still counts as available, since
  // the kernel did answer the call; with the switch off the probe gives -2.
  int fd = KernelOpenBeneath(root.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) ::close(fd);
  return fd != -2;
}

void SafeFile::UseKernelResolve(bool use) { KernelResolveEnabled().store(use); }

FileHandle SafeFile::OpenFolder(const std::filesystem::path& root, std::string_view folder, bool create) {
  return OpenFolderOf(root, folder, create, folder);
}

// The folder, with failures reported for the name asked for (a file in it).
FileHandle SafeFile::OpenFolderOf(const std::filesystem::path& root, std::string_view folder, bool create,
                                  std::string_view reportedName) {
  FileHandle current = OpenRoot(root);
  // This must come before CheckName, which refuses an empty name.
  if (folder.empty()) return current;
  CheckName(folder);
  // An existing folder is opened in one call; the walk makes what is missing.
  int fd = KernelOpenBeneath(current.get(), folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd >= 0) return FileHandle(fd);
  // Two errors go on to the walk: ENOTDIR, so that it can name the part at fault, and ENOENT when
  // folders are to be made. Without create, ENOENT is thrown with its number, which FileSize and
  // SafeTemporaryFile depend on.
  if (fd == -1 && errno != ENOTDIR && !(create && errno == ENOENT)) FailWithErrno(root, reportedName, errno);
  for (const std::string& part : PartsOf(folder))
    current = OpenFolderPart(root, reportedName, current.get(), part, create);
  return current;
}

FileHandle SafeFile::Open(const std::filesystem::path& root, std::string_view name, Access access) {
  return OpenWithFlags(root, name, FlagsOf(access));
}

FileHandle SafeFile::OpenWithFlags(const std::filesystem::path& root, std::string_view name, int openFlags) {
  CheckName(name);
  // O_NOFOLLOW guards the last part in the walk, where no resolve rules apply. O_NONBLOCK keeps
  // the open from hanging on a FIFO before RequireRegularFile can refuse it.
  const int flags = openFlags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
  {
    FileHandle rootFd = OpenRoot(root);
    int fd = KernelOpenBeneath(rootFd.get(), name, flags, kFileMode);
    if (fd >= 0) return RequireRegularFile(root, name, FileHandle(fd));
    // ENOTDIR and EISDIR get their precise reason from the walk.
    if (fd == -1 && errno != ENOTDIR && errno != EISDIR) FailWithErrno(root, name, errno);
  }
  auto [folderName, leaf] = SplitName(name);
  // Folders are never created here, so a writing mode still fails when the parent folder is
  // missing.
  FileHandle folder = OpenFolderOf(root, folderName, false, name);
  int fd = ::openat(folder.get(), leaf.c_str(), flags, kFileMode);
  if (fd < 0) FailOnPart(root, name, folder.get(), leaf, errno, false);
  return RequireRegularFile(root, name, FileHandle(fd));
}

std::FILE* SafeFile::OpenStream(const std::filesystem::path& root, std::string_view name, std::string_view mode) {
  std::optional<int> flags = FlagsOfMode(mode);
  if (!flags) Fail(root, name, "unsupported open mode \"" + std::string(mode) + "\"");
  FileHandle handle = OpenWithFlags(root, name, *flags);
  std::string fdopenMode(mode);
  std::FILE* stream = ::fdopen(handle.get(), fdopenMode.c_str());
  if (stream == nullptr) FailWithErrno(root, name, errno);
  // fdopen takes over the descriptor only when it succeeds. Releasing it earlier would leak it on
  // failure; not releasing it would close it under the stream.
  handle.release();
  return stream;
}

std::optional<std::uint64_t> SafeFile::FileSize(const std::filesystem::path& root, std::string_view name) {
  CheckName(name);
  auto [folderName, leaf] = SplitName(name);
  FileHandle folder;
  try {
    folder = OpenFolderOf(root, folderName, false, name);
  } catch (const SafeFileError& failure) {
    // A missing folder means a missing file; anything else is refused.
    if (failure.errorNumber() == ENOENT) return std::nullopt;
    throw;
  }
  struct stat status {};
  // AT_SYMLINK_NOFOLLOW describes the link itself, so a link is refused below instead of reporting
  // its target's size.
  if (::fstatat(folder.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::nullopt;
    FailWithErrno(root, name, errno);
  }
  if (S_ISLNK(status.st_mode)) Fail(root, name, "refused: the file is a symbolic link");
  if (S_ISDIR(status.st_mode)) Fail(root, name, "a folder where a file belongs");
  if (!S_ISREG(status.st_mode)) Fail(root, name, "not a regular file");
  return static_cast<std::uint64_t>(status.st_size);
}

bool SafeFile::Remove(const std::filesystem::path& root, std::string_view name) {
  CheckName(name);
  auto [folderName, leaf] = SplitName(name);
  FileHandle folder = OpenFolderOf(root, folderName, false, name);
  // unlinkat works on the entry itself: a link under this name is removed and its target stays.
  // Without AT_REMOVEDIR a folder is not removed.
  if (::unlinkat(folder.get(), leaf.c_str(), 0) == 0) return true;
  if (errno == ENOENT) return false;
  if (errno == EISDIR) Fail(root, name, "a folder where a file belongs");
  FailWithErrno(root, name, errno);
}

void SafeFile::Rename(const std::filesystem::path& root, std::string_view from, std::string_view to) {
  // Both names are checked and both folders opened before anything changes on disk.
  CheckName(from);
  CheckName(to);
  auto [fromFolderName, fromLeaf] = SplitName(from);
  auto [toFolderName, toLeaf] = SplitName(to);
  FileHandle fromFolder = OpenFolder(root, fromFolderName, false);
  FileHandle toFolder = OpenFolder(root, toFolderName, false);
  if (::renameat(fromFolder.get(), fromLeaf.c_str(), toFolder.get(), toLeaf.c_str()) != 0)
    FailWithErrno(root, std::string(from) + " -> " + std::string(to), errno);
}

SafeTemporaryFile::SafeTemporaryFile(const std::filesystem::path& root, std::string_view name, Folders folders)
    : root_(root), name_(name) {
  CheckName(name);
  std::tie(folderName_, leaf_) = SafeFile::SplitName(name);
  try {
    folder_ = SafeFile::OpenFolderOf(root, folderName_, false, name);
  } catch (const SafeFileError& failure) {
    if (folders != Folders::CreateOnCommit || failure.errorNumber() != ENOENT) throw;
    // The missing folder is not made yet; the file is staged in the root, and Commit moves it once
    // the folder exists.
    folder_ = SafeFile::OpenFolder(root, "", false);
    staged_ = true;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = UniqueSuffix();
    // Shortens the leaf so that stem and suffix fit in 255 bytes: a 250-byte leaf with a 16-byte
    // suffix keeps 239 bytes. The inner min stops the unsigned subtraction from wrapping.
    std::string stem = leaf_.substr(0, std::min(leaf_.size(), kMaxLeafLength - std::min(kMaxLeafLength, suffix.size())));
    temporaryLeaf_ = stem + suffix;
    int fd = ::openat(folder_.get(), temporaryLeaf_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                      kFileMode);
    if (fd >= 0) {
      file_ = FileHandle(fd);
      return;
    }
    // Only a taken name is worth another try, and the next round draws a new counter value.
    if (errno != EEXIST) FailWithErrno(root_, temporaryPath().lexically_relative(root_).string(), errno);
  }
  Fail(root_, name_, "cannot find a free temporary name");
}

SafeTemporaryFile::SafeTemporaryFile(SafeTemporaryFile&& other) noexcept
    : root_(std::move(other.root_)),
      name_(std::move(other.name_)),
      folder_(std::move(other.folder_)),
      file_(std::move(other.file_)),
      staged_(other.staged_),
      folderName_(std::move(other.folderName_)),
      leaf_(std::move(other.leaf_)),
      temporaryLeaf_(std::move(other.temporaryLeaf_)),
      length_(other.length_),
      committed_(std::exchange(other.committed_, true)) {}

SafeTemporaryFile::~SafeTemporaryFile() { Abandon(); }

void SafeTemporaryFile::Abandon() noexcept {
  // committed_ really means "nothing left to clean up": it is also set after abandoning and on a
  // moved-from object, which makes repeated calls harmless.
  if (committed_ || !folder_) return;
  file_ = FileHandle();
  ::unlinkat(folder_.get(), temporaryLeaf_.c_str(), 0);
  committed_ = true;
}

std::filesystem::path SafeTemporaryFile::temporaryPath() const {
  return staged_ ? root_ / temporaryLeaf_ : root_ / folderName_ / temporaryLeaf_;
}

void SafeTemporaryFile::Write(std::span<const std::uint8_t> bytes) {
  if (!file_) throw SafeFileError(temporaryPath().string() + ": write after the file was closed");
  while (!bytes.empty()) {
    // write may accept fewer bytes than offered, so the loop goes on with the rest. length_ grows
    // by what was accepted and stays right when a later round fails.
    ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
    if (written < 0) {
      const int error = errno;
      if (error == EINTR) continue;
      throw SafeFileError("cannot write " + FileError::Describe(error, temporaryPath()), error);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    length_ += static_cast<std::uint64_t>(written);
  }
}

void SafeTemporaryFile::Commit() {
  if (committed_ || !file_) throw SafeFileError(Where(root_, name_) + ": commit of a closed file");
  int fd = file_.release();
  // close can report a write error that was held back until now, so it is checked before the
  // rename; otherwise a damaged file could replace a good one. The descriptor was released first
  // so that it is not closed twice.
  if (::close(fd) != 0) {
    int error = errno;
    Abandon();
    throw SafeFileError("cannot write " + FileError::Describe(error, temporaryPath()), error);
  }
  FileHandle destination;
  if (staged_) {
    try {
      destination = SafeFile::OpenFolderOf(root_, folderName_, true, name_);
    } catch (const SafeFileError&) {
      Abandon();
      throw;
    }
  }
  const int destinationFolder = staged_ ? destination.get() : folder_.get();
  // The rename swaps the destination in one step, so readers see either the old file or the
  // finished one. errno is saved next because Abandon's unlinkat may change it.
  if (::renameat(folder_.get(), temporaryLeaf_.c_str(), destinationFolder, leaf_.c_str()) != 0) {
    int error = errno;
    Abandon();
    if (error == EISDIR || error == ENOTEMPTY || error == EEXIST) Fail(root_, name_, "a folder where a file belongs");
    FailWithErrno(root_, name_, error);
  }
  committed_ = true;
}

}  // namespace engine
