/*
 * Claims a data folder by locking a file in it, polling until the wait runs out. The winner writes
 * its process id into the file, and a run that gives up reads it back for its error message. The
 * lock, not the id, decides who holds the folder.
 */
#include "engine/DataFolderLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <thread>

#include "engine/FileError.h"

namespace engine {
namespace {

constexpr std::chrono::milliseconds kRetryInterval{50};

// The holder's process id as its lock file says; "unknown" when unreadable.
std::string HolderOf(int fd) {
  char text[32] = {};
  ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
  std::string pid(text, got > 0 ? static_cast<std::size_t>(got) : 0);
  while (!pid.empty() && (pid.back() == '\n' || pid.back() == ' ')) pid.pop_back();
  return pid.empty() ? "unknown" : pid;
}

void WriteOwnPid(int fd) {
  std::string pid = std::to_string(::getpid()) + "\n";
  // Emptied first, or "99\n" written over "12345\n" would leave "99\n45\n". A failed write costs
  // only the id in the message.
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] ssize_t written = ::pwrite(fd, pid.data(), pid.size(), 0);
  }
}

}  // namespace

DataFolderLock DataFolderLock::Acquire(const std::filesystem::path& folder, std::chrono::milliseconds wait) {
  // No O_TRUNC, since opening must not erase the holder's id.
  FileHandle file = SafeFile::OpenWithFlags(folder, LOCK_FILE_NAME, O_RDWR | O_CREAT);
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    if (::flock(file.get(), LOCK_EX | LOCK_NB) == 0) {
      WriteOwnPid(file.get());
      return DataFolderLock(std::move(file));
    }
    if (errno != EWOULDBLOCK && errno != EINTR)
      throw DataFolderInUseError("cannot lock " + FileError::DescribeLock(errno, folder / LOCK_FILE_NAME));
    // Tested after a try, so a zero wait still tries once; a wait of 120 ms tries at about 0, 50,
    // 100 and 150 ms.
    if (std::chrono::steady_clock::now() >= deadline) break;
    std::this_thread::sleep_for(kRetryInterval);
  }
  throw DataFolderInUseError("data folder " + folder.string() + " is in use by another run (pid " +
                             HolderOf(file.get()) + ")");
}

}  // namespace engine
