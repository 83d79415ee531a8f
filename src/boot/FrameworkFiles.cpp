/*
 * Copies, hashes, reads, writes and resets files and folders below a root. ReadAll streams a file
 * in pieces to a function given by its caller: Copy sends them to a temporary file and
 * LowerCaseMd5 to a digest, so neither holds the whole file in memory. ResetFolder and
 * RemoveEntries work from open folder descriptors, so each name is resolved against the folder
 * already opened and not again from a full path.
 */
#include "boot/FrameworkFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "engine/Hash.h"
#include "engine/Md5Stream.h"
#include "engine/SafeFile.h"
#include "engine/WholeFile.h"

namespace qz {
namespace {

using engine::FileHandle;
using engine::SafeFile;
using engine::SafeFileError;
using engine::SafeTemporaryFile;

// The span given to consume points into one buffer that the next read overwrites, so it is valid
// only during the call. An empty file never calls consume.
template <class Consume>
void ReadAll(const std::filesystem::path& root, const std::string& name, Consume consume) {
  FileHandle file = SafeFile::Open(root, name, SafeFile::Access::Read);
  std::vector<std::uint8_t> buffer(64 * 1024);
  for (;;) {
    ssize_t got = ::read(file.get(), buffer.data(), buffer.size());
    // A read broken off by a signal has failed without losing data, so it is simply tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw SafeFileError((root / name).generic_string() + ": " + std::strerror(errno), errno);
    if (got == 0) return;
    consume(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(got)));
  }
}

[[noreturn]] void FailAt(const std::string& what, const std::string& where) {
  // errno is saved first, because building the message may change it.
  int error = errno;
  throw SafeFileError("cannot " + what + " " + where + ": " + std::strerror(error), error);
}

// Removes everything inside the open folder, depth first, without following
// a symbolic link: a link is removed as a name, never entered.
void RemoveEntries(int folder, const std::string& where) {
  // The names are gathered before anything is removed, since deleting entries while readdir is
  // walking the folder makes what it returns next unreliable.
  std::vector<std::string> names;
  {
    // closedir also closes the descriptor given to fdopendir, so the listing gets a duplicate and
    // the caller's descriptor stays usable for the removals below.
    int listing = ::dup(folder);
    if (listing < 0) FailAt("list", where);
    DIR* dir = ::fdopendir(listing);
    if (dir == nullptr) {
      ::close(listing);
      FailAt("list", where);
    }
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(std::move(name));
    }
    ::closedir(dir);
  }
  for (const std::string& name : names) {
    const std::string path = where + "/" + name;
    struct stat status {};
    if (::fstatat(folder, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) FailAt("inspect", path);
    if (S_ISDIR(status.st_mode)) {
      // O_NOFOLLOW makes the open fail if the name has become a link since it was inspected.
      FileHandle child(::openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!child) FailAt("open", path);
      RemoveEntries(child.get(), path);
      // AT_REMOVEDIR only succeeds on an empty folder, which is why the recursion comes first.
      if (::unlinkat(folder, name.c_str(), AT_REMOVEDIR) != 0) FailAt("remove", path);
    } else if (::unlinkat(folder, name.c_str(), 0) != 0) {
      FailAt("remove", path);
    }
  }
}

}  // namespace

std::string FrameworkFiles::ReadText(const std::filesystem::path& root, const std::string& name) {
  std::vector<std::uint8_t> bytes = engine::WholeFile::ReadBelow(root, name, engine::WholeFile::kNoLimit);
  return std::string(bytes.begin(), bytes.end());
}

void FrameworkFiles::WriteText(const std::filesystem::path& root, const std::string& name, const std::string& text) {
  engine::WholeFile::WriteBelow(root, name, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

void FrameworkFiles::Copy(const std::filesystem::path& from, const std::filesystem::path& to, const std::string& name) {
  SafeTemporaryFile file(to, name, SafeTemporaryFile::Folders::CreateOnCommit);
  ReadAll(from, name, [&](std::span<const std::uint8_t> piece) { file.Write(piece); });
  // Reached only when the whole source was read; a read that throws part way leaves without
  // committing.
  file.Commit();
}

std::string FrameworkFiles::LowerCaseMd5(const std::filesystem::path& root, const std::string& name) {
  engine::Md5Stream md5;
  ReadAll(root, name, [&](std::span<const std::uint8_t> piece) { md5.Update(piece); });
  auto digest = md5.Final();
  return engine::Hash::ToHex(digest, false);
}

void FrameworkFiles::CreateFolderOf(const std::filesystem::path& root, const std::string& name) {
  auto [folder, leaf] = SafeFile::SplitName(name);
  SafeFile::OpenFolder(root, folder, true);
}

void FrameworkFiles::ResetFolder(const std::filesystem::path& parentFolder, const std::string& leaf) {
  const std::string where = (parentFolder / leaf).generic_string();
  // Names such as "", "a/b" or ".." are refused before anything is deleted, so the removal stays
  // on one direct entry of the parent.
  if (leaf.empty() || leaf.find('/') != std::string::npos || leaf == "." || leaf == "..")
    throw SafeFileError("cannot reset " + where + ": not one folder name");
  FileHandle parent = SafeFile::OpenFolder(parentFolder, "", false);
  struct stat status {};
  if (::fstatat(parent.get(), leaf.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    if (S_ISDIR(status.st_mode)) {
      FileHandle data(::openat(parent.get(), leaf.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!data) FailAt("open", where);
      RemoveEntries(data.get(), where);
      if (::unlinkat(parent.get(), leaf.c_str(), AT_REMOVEDIR) != 0) FailAt("remove", where);
    } else if (::unlinkat(parent.get(), leaf.c_str(), 0) != 0) {
      FailAt("remove", where);
    }
  } else if (errno != ENOENT) {
    FailAt("inspect", where);
  }
  // A missing leaf is no error above, so a first run comes straight here.
  if (::mkdirat(parent.get(), leaf.c_str(), 0755) != 0) FailAt("create", where);
}
}  // namespace qz
