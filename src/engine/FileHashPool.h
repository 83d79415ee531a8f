#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstddef>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/Hash.h"

namespace engine {

// Hashes (MD5) many files below one folder on a small pool of worker threads,
// for the update checks. Each worker keeps one read buffer and one digest
// context for all its files; a file is opened relative to its own folder,
// which stays open while the next files of the batch are in it too, and is
// never stat'ed first: a missing file is the open that fails. The workers only compute; results are handed back to
// the caller's thread through a ready flag per file (release / acquire).
//
//   auto batch = FileHashPool::Shared().HashFiles(dataFolder, {"Lua/a.lua", "Lua/b.lua"});
//   if (batch->WaitFor(0, deadline)) Use(batch->result(0));
class FileHashPool {
 public:
  enum class Outcome { Hashed, Missing, Failed };
  struct Result {
    Outcome outcome = Outcome::Missing;
    Hash::Md5Digest md5{};
    std::string error;  // Failed: what failed, with the path
  };
  class Batch;

  static constexpr std::size_t kMaxThreads = 6;
  static constexpr std::size_t kReadSize = 64 * 1024;
  // Files a worker takes at a time: neighbours in a list are mostly in one
  // folder, which then stays with one worker instead of being shared by all.
  static constexpr std::size_t kClaimSize = 16;

  // The process-wide pool: one thread per processor, at most kMaxThreads.
  static FileHashPool& Shared();

  explicit FileHashPool(std::size_t threads);
  ~FileHashPool();
  FileHashPool(const FileHashPool&) = delete;
  FileHashPool& operator=(const FileHashPool&) = delete;

  // Queues the files (relative names, already checked by the caller) of the
  // folder; they are hashed roughly in order. A folder that does not exist
  // makes every file Missing; one that cannot be opened otherwise throws
  // std::runtime_error naming it. Dropping the batch skips what is left.
  std::shared_ptr<Batch> HashFiles(const std::filesystem::path& folder, std::vector<std::string> names);

  std::size_t threadCount() const { return threads_.size(); }

 private:
  void Work();
  std::shared_ptr<Batch> NextBatch();

  std::mutex mutex_;  // guards queue_ and stopping_
  std::condition_variable wake_;
  std::deque<std::shared_ptr<Batch>> queue_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// The files of one HashFiles call and their results.
class FileHashPool::Batch {
 public:
  Batch(int folderFd, std::filesystem::path folder, std::vector<std::string> names);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;

  std::size_t size() const { return names_.size(); }
  const std::string& name(std::size_t index) const { return names_[index]; }
  bool IsReady(std::size_t index) const { return ready_[index].load(std::memory_order_acquire); }
  // Waits until file index has its result or the deadline has passed; true
  // when the result is there.
  bool WaitFor(std::size_t index, std::chrono::steady_clock::time_point deadline) const;
  // Valid once IsReady(index).
  const Result& result(std::size_t index) const { return results_[index]; }

 private:
  friend class FileHashPool;
  // The first of the next kClaimSize files for a worker; size() or more when
  // none is left.
  std::size_t Claim() { return next_.fetch_add(kClaimSize, std::memory_order_relaxed); }
  void Publish(std::size_t index, Result result);

  int folderFd_;  // -1: the folder does not exist
  std::filesystem::path folder_;
  std::vector<std::string> names_;
  std::vector<Result> results_;
  std::unique_ptr<std::atomic<bool>[]> ready_;
  std::atomic<std::size_t> next_{0};
  std::atomic<bool> abandoned_{false};
  mutable std::atomic<int> waiters_{0};
  // The file a lone waiter waits for; kAnyFile while there are several (or
  // were, until all have left). Changed under mutex_ only.
  static constexpr std::size_t kAnyFile = SIZE_MAX;
  mutable std::atomic<std::size_t> awaited_{kAnyFile};
  mutable std::mutex mutex_;
  mutable std::condition_variable readyChanged_;
};

}  // namespace engine
