#include "engine/FileHashPool.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "engine/FileError.h"

namespace engine {
namespace {

// The folder of the files a worker hashes last, kept open while the next
// files are in it too: a list names many files of one folder in a row, and
// each is then opened by its last name alone instead of walking its whole
// path again. One per worker and batch.
class FolderCache {
 public:
  struct Entry {
    int fd = -1;    // -1: the folder could not be opened
    int error = 0;  // why not (0: the batch folder itself does not exist)
  };

  explicit FolderCache(int batchFolderFd) : batchFolder_{batchFolderFd, 0} {}
  ~FolderCache() { CloseCurrent(); }
  FolderCache(const FolderCache&) = delete;
  FolderCache& operator=(const FolderCache&) = delete;

  // The folder below the batch folder ("" is the batch folder itself).
  const Entry& Open(std::string_view relative) {
    if (relative.empty() || batchFolder_.fd < 0) return batchFolder_;
    if (open_ && relative == name_) return current_;
    CloseCurrent();
    name_.assign(relative);
    open_ = true;
    current_ = OpenBelow(batchFolder_.fd, name_);
    return current_;
  }

 private:
  // Walks down one name part at a time and follows no link: a listed name
  // must not lead a worker out of the data folder (to /dev/zero, say).
  static Entry OpenBelow(int top, const std::string& relative) {
    int fd = top;
    std::size_t start = 0;
    while (start <= relative.size()) {
      const std::size_t slash = std::min(relative.find('/', start), relative.size());
      const std::string part = relative.substr(start, slash - start);
      start = slash + 1;
      if (part.empty()) continue;
      int next = ::openat(fd, part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      int error = next < 0 ? errno : 0;
      if (error == ENOTDIR && IsLink(fd, part)) error = ELOOP;
      if (fd != top) ::close(fd);
      if (next < 0) return {-1, error};
      fd = next;
    }
    return {fd == top ? ::dup(top) : fd, 0};
  }

  static bool IsLink(int folder, const std::string& name) {
    struct stat info {};
    return ::fstatat(folder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
  }

  void CloseCurrent() {
    if (current_.fd >= 0) ::close(current_.fd);
    current_ = {};
    open_ = false;
  }

  Entry batchFolder_;
  Entry current_;
  std::string name_;
  bool open_ = false;
};

// One worker's reused state: the read buffer, the digest context and the
// digest itself, fetched once.
class Md5Worker {
 public:
  Md5Worker() : buffer_(FileHashPool::kReadSize), context_(EVP_MD_CTX_new()), md5_(EVP_MD_fetch(nullptr, "MD5", nullptr)) {
    if (!context_ || !md5_) throw std::runtime_error("MD5: cannot set up the OpenSSL digest for the hash pool");
  }
  ~Md5Worker() {
    EVP_MD_free(md5_);
    EVP_MD_CTX_free(context_);
  }
  Md5Worker(const Md5Worker&) = delete;
  Md5Worker& operator=(const Md5Worker&) = delete;

  FileHashPool::Result Hash(FolderCache& folders, const std::filesystem::path& folder, const std::string& name) {
    FileHashPool::Result result;
    const std::size_t slash = name.rfind('/');
    const std::string_view parent = slash == std::string::npos ? std::string_view() : std::string_view(name).substr(0, slash);
    const FolderCache::Entry& where = folders.Open(parent);
    if (where.fd < 0) {
      // No folder: nothing in it exists.
      if (where.error != 0 && where.error != ENOENT && where.error != ENOTDIR) Fail(result, where.error, folder / name);
      return result;
    }
    const char* leaf = name.c_str() + (slash == std::string::npos ? 0 : slash + 1);
    // Non-blocking: a pipe planted under a listed name would otherwise hold
    // the worker until something writes into it. A regular file reads the same.
    // No link is followed, and only a regular file is read.
    int fd = ::openat(where.fd, leaf, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
      if (errno != ENOENT && errno != ENOTDIR) Fail(result, errno, folder / name);
      return result;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
      ::close(fd);
      result.outcome = FileHashPool::Outcome::Failed;
      result.error = "cannot read " + (folder / name).string() + ": not a regular file";
      return result;
    }
    if (EVP_DigestInit_ex(context_, md5_, nullptr) != 1) {
      ::close(fd);
      result.outcome = FileHashPool::Outcome::Failed;
      result.error = "MD5: digest init failed for " + (folder / name).string();
      return result;
    }
    for (;;) {
      ssize_t got = ::read(fd, buffer_.data(), buffer_.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) {
        Fail(result, errno, folder / name);
        break;
      }
      if (got > 0) EVP_DigestUpdate(context_, buffer_.data(), static_cast<std::size_t>(got));
      // A file reads short only at its end: a small file takes one read.
      if (static_cast<std::size_t>(got) < buffer_.size()) {
        unsigned int length = 0;
        EVP_DigestFinal_ex(context_, result.md5.data(), &length);
        result.outcome = FileHashPool::Outcome::Hashed;
        break;
      }
    }
    ::close(fd);
    return result;
  }

 private:
  static void Fail(FileHashPool::Result& result, int errorNumber, const std::filesystem::path& path) {
    result.outcome = FileHashPool::Outcome::Failed;
    result.error = "cannot read " + FileError::Describe(errorNumber, path);
  }

  std::vector<std::uint8_t> buffer_;
  EVP_MD_CTX* context_;
  EVP_MD* md5_;
};

std::size_t DefaultThreadCount() {
  std::size_t processors = std::max(1u, std::thread::hardware_concurrency());
  return std::min(processors, FileHashPool::kMaxThreads);
}

}  // namespace

FileHashPool& FileHashPool::Shared() {
  static FileHashPool pool(DefaultThreadCount());
  return pool;
}

FileHashPool::FileHashPool(std::size_t threads) {
  for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i) threads_.emplace_back([this] { Work(); });
}

FileHashPool::~FileHashPool() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (auto& thread : threads_) thread.join();
}

std::shared_ptr<FileHashPool::Batch> FileHashPool::HashFiles(const std::filesystem::path& folder,
                                                              std::vector<std::string> names) {
  int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (folderFd < 0 && errno != ENOENT) throw std::runtime_error("cannot open " + FileError::Describe(errno, folder));
  auto batch = std::make_shared<Batch>(folderFd, folder, std::move(names));
  if (batch->size() > 0) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(batch);
    }
    wake_.notify_all();
  }
  // The caller's handle: when its last copy goes, the workers skip the rest.
  return std::shared_ptr<Batch>(batch.get(), [batch](Batch*) mutable {
    batch->abandoned_.store(true, std::memory_order_relaxed);
    batch.reset();
  });
}

// The oldest batch that still has files to hash; batches that are done or
// dropped leave the queue.
std::shared_ptr<FileHashPool::Batch> FileHashPool::NextBatch() {
  std::unique_lock lock(mutex_);
  for (;;) {
    while (!queue_.empty()) {
      std::shared_ptr<Batch> batch = queue_.front();
      if (!batch->abandoned_.load(std::memory_order_relaxed) && batch->next_.load(std::memory_order_relaxed) < batch->size())
        return batch;
      queue_.pop_front();
    }
    if (stopping_) return nullptr;
    wake_.wait(lock);
  }
}

void FileHashPool::Work() {
  Md5Worker worker;
  while (std::shared_ptr<Batch> batch = NextBatch()) {
    FolderCache folders(batch->folderFd_);
    for (std::size_t first = batch->Claim(); first < batch->size(); first = batch->Claim()) {
      if (batch->abandoned_.load(std::memory_order_relaxed)) break;
      const std::size_t end = std::min(first + kClaimSize, batch->size());
      for (std::size_t index = first; index < end; ++index)
        batch->Publish(index, worker.Hash(folders, batch->folder_, batch->names_[index]));
    }
  }
}

FileHashPool::Batch::Batch(int folderFd, std::filesystem::path folder, std::vector<std::string> names)
    : folderFd_(folderFd),
      folder_(std::move(folder)),
      names_(std::move(names)),
      results_(names_.size()),
      ready_(std::make_unique<std::atomic<bool>[]>(names_.size())) {}

FileHashPool::Batch::~Batch() {
  if (folderFd_ >= 0) ::close(folderFd_);
}

void FileHashPool::Batch::Publish(std::size_t index, Result result) {
  results_[index] = std::move(result);
  ready_[index].store(true, std::memory_order_seq_cst);
  // A lone waiter is woken only by the file it waits for; each other file
  // would cost it a wake-up and the worker a lock. A waiter stores itself
  // before it looks at its file, so either it sees the file ready or this
  // sees it waiting.
  if (waiters_.load(std::memory_order_seq_cst) == 0) return;
  const std::size_t awaited = awaited_.load(std::memory_order_seq_cst);
  if (awaited != kAnyFile && awaited != index) return;
  std::lock_guard lock(mutex_);
  readyChanged_.notify_all();
}

bool FileHashPool::Batch::WaitFor(std::size_t index, std::chrono::steady_clock::time_point deadline) const {
  if (IsReady(index)) return true;
  std::unique_lock lock(mutex_);
  const int others = waiters_.fetch_add(1, std::memory_order_seq_cst);
  awaited_.store(others == 0 ? index : kAnyFile, std::memory_order_seq_cst);
  bool ready = readyChanged_.wait_until(lock, deadline, [&] { return ready_[index].load(std::memory_order_seq_cst); });
  waiters_.fetch_sub(1, std::memory_order_seq_cst);
  // Whoever still waits is woken by every file until all have left.
  awaited_.store(kAnyFile, std::memory_order_seq_cst);
  return ready;
}

}  // namespace engine
