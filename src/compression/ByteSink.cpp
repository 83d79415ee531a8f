/*
 * Writes a byte stream to a file that takes its final name only on Commit, or directly to the
 * destination or standard output. The factories choose the mode, Open or OpenUnique obtains fd_,
 * Write appends, and Commit or the destructor ends the sink. Below the data folder, confined_ owns
 * both the descriptor and the temporary file, and fd_ merely borrows the descriptor; elsewhere the
 * sink closes and removes them itself. An fd_ of -1 marks a finished or moved-from sink.
 */
#include "compression/ByteSink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>
#include <string>
#include <utility>

#include "compression/CompressError.h"
#include "engine/Application.h"
#include "engine/FileError.h"
#include "engine/SafeFile.h"

namespace qz {
namespace {

// Reads errno, so it must be called before any other call can change it.
CompressError FileFailure(const std::string& what, const std::filesystem::path& path) {
  return CompressError(what + " " + engine::FileError::Describe(errno, path));
}

}  // namespace

std::filesystem::path FileSink::TemporaryPathFor(const std::filesystem::path& destination) {
  std::filesystem::path temporary = destination;
  // Appends to the file name itself: "a/b.bin" becomes "a/b.bin.tmp", in the same folder, as the
  // later rename requires.
  temporary += ".tmp";
  return temporary;
}

FileSink::FileSink(std::filesystem::path destination)
    : destination_(std::move(destination)), temporary_(TemporaryPathFor(destination_)) {
  Open();
}

FileSink FileSink::Unique(std::filesystem::path destination) {
  FileSink sink;
  sink.destination_ = std::move(destination);
  sink.OpenUnique();
  return sink;
}

void FileSink::OpenUnique() {
  static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string suffix = ".tmp-";
    // The size less one leaves out the terminating null, so the index runs from 0 to 35.
    for (int i = 0; i < 6; ++i) suffix += kDigits[random() % (sizeof kDigits - 1)];
    temporary_ = destination_;
    temporary_ += suffix;
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    // Only a name already taken is worth another try; any other error would recur, so it ends the
    // loop and is reported below.
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) throw FileFailure("cannot create", temporary_);
}

FileSink FileSink::InPlace(std::filesystem::path destination) {
  FileSink sink;
  // Both paths are the same in this mode, so Abandon, which removes temporary_, deletes the
  // partial destination. The copy must come before the move on the next line.
  sink.temporary_ = destination;
  sink.destination_ = std::move(destination);
  sink.inPlace_ = true;
  sink.Open();
  return sink;
}

// Never through a link at the file's own name: a temporary file is created
// anew (a stale one, or a link planted under its name, is removed first).
void FileSink::Open() {
  if (std::optional<std::string> name = engine::SafeFile::NameBelow(engine::Application::persistentDataPath(), destination_)) {
    const std::filesystem::path& root = engine::Application::persistentDataPath();
    try {
      if (inPlace_) {
        // release() hands over the descriptor, so in this mode Commit and Abandon close it as they
        // do for a plain file.
        fd_ = engine::SafeFile::Open(root, *name, engine::SafeFile::Access::Write).release();
      } else {
        confined_ = std::make_unique<engine::SafeTemporaryFile>(root, *name,
                                                                engine::SafeTemporaryFile::Folders::MustExist);
        // Replaces the ".tmp" path from the constructor with the name really used, which error
        // messages then show.
        temporary_ = confined_->temporaryPath();
        fd_ = confined_->fd();
      }
    } catch (const std::exception& refused) {
      throw CompressError(std::string("cannot create ") + refused.what());
    }
    return;
  }
  // In place, an existing file is emptied; otherwise O_EXCL makes the open fail if the temporary
  // name exists.
  const int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (inPlace_ ? O_TRUNC : O_EXCL);
  fd_ = ::open(temporary_.c_str(), flags, 0666);
  // One retry after removing the stale file. If the name is taken again in between, O_EXCL fails
  // once more and the error is thrown.
  if (fd_ < 0 && !inPlace_ && errno == EEXIST && ::unlink(temporary_.c_str()) == 0)
    fd_ = ::open(temporary_.c_str(), flags, 0666);
  if (fd_ < 0) throw FileFailure("cannot create", temporary_);
}

FileSink FileSink::StandardOutput() {
  FileSink sink;
  sink.destination_ = "standard output";
  sink.fd_ = STDOUT_FILENO;
  sink.isStandardOutput_ = true;
  return sink;
}

// The source is left with fd_ -1 and no confined_, so its destructor neither closes the descriptor
// nor removes the file now owned here.
FileSink::FileSink(FileSink&& other) noexcept
    : destination_(std::move(other.destination_)),
      temporary_(std::move(other.temporary_)),
      confined_(std::move(other.confined_)),
      fd_(std::exchange(other.fd_, -1)),
      isStandardOutput_(other.isStandardOutput_),
      inPlace_(other.inPlace_),
      length_(other.length_) {}

FileSink::~FileSink() { Abandon(); }

void FileSink::Abandon() noexcept {
  if (confined_) {
    confined_.reset();  // removes its temporary file
    fd_ = -1;
    return;
  }
  // After a successful Commit fd_ is -1, so the destructor leaves the finished file alone.
  // Standard output belongs to the process and stays open.
  if (fd_ < 0 || isStandardOutput_) return;
  ::close(fd_);
  fd_ = -1;
  std::error_code ignored;
  std::filesystem::remove(temporary_, ignored);
}

void FileSink::Write(std::span<const std::uint8_t> bytes) {
  if (fd_ < 0) throw CompressError("write to closed file " + destination_.string());
  const std::filesystem::path& path = isStandardOutput_ ? destination_ : temporary_;
  while (!bytes.empty()) {
    ssize_t written = ::write(fd_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw FileFailure("cannot write", path);
    }
    // write may accept fewer bytes than asked: with 100 given and 60 taken, the loop goes on with
    // the last 40, and length_ grows by 60.
    bytes = bytes.subspan(static_cast<std::size_t>(written));
    length_ += static_cast<std::uint64_t>(written);
  }
}

void FileSink::Commit() {
  if (fd_ < 0) throw CompressError("commit of closed file " + destination_.string());
  if (isStandardOutput_) return;
  if (confined_) {
    // Cleared before the attempt, so that after success or failure a further Write or Commit
    // throws instead of using a descriptor that is gone.
    fd_ = -1;
    try {
      confined_->Commit();
    } catch (const std::exception& failure) {
      confined_.reset();
      throw CompressError(failure.what());
    }
    confined_.reset();
    return;
  }
  int fd = std::exchange(fd_, -1);
  // A delayed write error may surface only at close, so a failure here must prevent the rename.
  if (::close(fd) != 0) {
    int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    // The removal may have changed errno, which FileFailure reads.
    errno = error;
    throw FileFailure("cannot write", temporary_);
  }
  if (inPlace_) return;
  if (std::rename(temporary_.c_str(), destination_.c_str()) != 0) {
    int error = errno;
    std::error_code ignored;
    std::filesystem::remove(temporary_, ignored);
    errno = error;
    throw FileFailure("cannot rename " + temporary_.string() + " to", destination_);
  }
}

}  // namespace qz
