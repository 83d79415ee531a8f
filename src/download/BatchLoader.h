#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "engine/FileError.h"
#include "engine/HttpClient.h"
#include "tasks/TaskBody.h"

namespace qz {

class BatchLoader;
class CoroutineInfo;

// Why a batch ended: the text that is logged and shown, and the kind of
// file failure behind it (None for the network and for bad bytes).
struct LoadFailure {
  std::string message;
  engine::EFileFailure fileFailure = engine::EFileFailure::None;
};

// One file of a batch, as a loader kind handles it: how its body is written
// while it arrives (the transport's worker thread) and how it is installed
// afterwards (a scheduler task on the main thread). The loader keeps the
// transfer's bookkeeping beside it.
class BatchFile {
 public:
  virtual ~BatchFile() = default;

  // Worker thread: the transfer has left the transport's queue.
  virtual void OnTransferBegins() {}
  // Worker thread: one piece of the body; throws when it cannot be written.
  virtual void WriteBody(std::span<const std::uint8_t> piece) = 0;
  // Worker thread: the whole body, of the listed length, has been written;
  // throws when the file cannot be completed.
  virtual void FinishBody() = 0;
  // Worker thread: the transfer failed; nothing of its body may stay.
  virtual void DiscardBody() = 0;
  // What "Download Done : " names, and the text of a failed transfer.
  virtual std::string DoneName() const = 0;
  virtual std::string DescribeTransferFailure(const std::string& reason) const = 0;
  // Main thread: the decompression task of the file; self is this file,
  // held by the task until it ends.
  virtual TaskBody Install(std::shared_ptr<BatchFile> self, BatchLoader& loader) = 0;

 private:
  friend class BatchLoader;
  // Under the loader's lock.
  std::shared_ptr<engine::HttpClient::Transfer> transfer_;
  bool closed_ = false;  // abandoned by a reset
  // Worker thread only, until the transfer has completed.
  std::uint64_t received_ = 0;
  std::int64_t listedSize_ = 0;
  engine::EFileFailure writeFailure_ = engine::EFileFailure::None;
};

// The machinery of a batch of downloads that RMSPackedLoad and RMSWebLoad
// share: the list of transfers, the queue of files waiting to be installed,
// the four progress counters, the first failure (kept for the life of the
// loader, so every later batch with work ends at its first poll with it),
// one decompression task at a time, and the reset that abandons a batch.
//
// Transfers go through the loader's own transport, whose limit says how many
// run at once (the rest wait in the order they were started); each body is
// bounded by its listed length and must have exactly that length. Transfers
// complete on the transport's worker thread; the lists, counters and failure
// are shared with it under one lock. Everything else is main-thread only.
class BatchLoader {
 public:
  struct Host {
    // A batch ended on a failure.
    std::function<void(const LoadFailure& failure)> onLoadError;
    // A batch ended because a decompression could not run or failed.
    std::function<void()> onDepressError;
  };

  // name starts the log line of a batch that ends on a decompression
  // failure ("Packed batch ended: ...").
  BatchLoader(std::string name, std::size_t maxConcurrentTransfers);
  // Abandons the batch; returns once its transfers have ended.
  ~BatchLoader();
  BatchLoader(const BatchLoader&) = delete;
  BatchLoader& operator=(const BatchLoader&) = delete;

  void SetHost(Host host) { host_ = std::move(host); }
  // For transfers started afterwards; at least 1.
  void SetMaxConcurrentTransfers(std::size_t limit);
  std::size_t maxConcurrentTransfers() const { return transferLimit_; }

  // Starts the transfer of file from address; countedSize is added to
  // totalDownloadSize, listedSize bounds the body. After a failure nothing
  // is started: the batch ends at its first poll.
  void Download(std::shared_ptr<BatchFile> file, const std::string& address, std::int32_t countedSize,
                std::int64_t listedSize);
  // Queues a file whose body is on the device already; an empty entry ends
  // the batch at the next poll as a decompression failure.
  void QueueInstall(std::shared_ptr<BatchFile> file);
  // The per-frame poll: starts the next decompression; true once the batch
  // has ended, successfully or not (the lists and counters are then reset).
  bool Poll();
  // Waits until the next poll has something to do at once (a file to
  // install, the batch's end, a failure) or the deadline passes; false at
  // once while a decompression task runs.
  bool WaitForWork(std::chrono::steady_clock::time_point deadline);
  // Abandons the batch: transfers cancelled, queues emptied, counters zeroed
  // and a running decompression asked to stop. The failure stays.
  void Reset();

  bool transfersPending() const;
  bool installsQueued() const;
  bool installing() const;  // a decompression task runs
  int downloadedSize() const;
  int totalDownloadSize() const;
  int decompressedCount() const;
  int totalDecompressCount() const;
  std::string errorMsg() const;

  // From a decompression task: the file is installed.
  void CountInstalled();
  // Keeps the first failure; endsAsDepressError makes it end its batch as a
  // decompression failure rather than a load failure.
  void StoreError(LoadFailure failure, bool endsAsDepressError = false);

  // The unit of each write of decompressed output (main thread only).
  std::span<std::uint8_t> outputBuffer() { return outputBuffer_; }

  static const std::filesystem::path& DataFolder();
  // A path below the data folder as a name below it, opened through no
  // link; throws engine::SafeFileError for any other path.
  static std::string NameInDataFolder(const std::filesystem::path& path);
  // The whole of an open file from its start; where names it in messages.
  static std::vector<std::uint8_t> ReadWhole(int fd, const std::filesystem::path& where);

 private:
  void OnBody(BatchFile& file, std::span<const std::uint8_t> piece);
  void OnComplete(const std::shared_ptr<BatchFile>& file, const engine::HttpResult& result);
  void StartInstall(std::shared_ptr<BatchFile> file);
  void EndOnLoadError(const LoadFailure& failure);
  void EndOnDepressError(const std::string& reason);

  const std::string name_;
  const std::shared_ptr<void> alive_ = std::make_shared<bool>(true);  // watched by the tasks' notices
  std::size_t transferLimit_ = 1;
  Host host_;
  std::vector<std::uint8_t> outputBuffer_;

  mutable std::mutex lock_;
  std::condition_variable workArrived_;  // a transfer has ended, or a failure was stored
  std::list<std::shared_ptr<BatchFile>> downloadList_;
  std::deque<std::shared_ptr<BatchFile>> decompressQueue_;
  std::shared_ptr<CoroutineInfo> decompressCoroutine_;
  int downloadedSize_ = 0;
  int totalDownloadSize_ = 0;
  int decompressedCount_ = 0;
  int totalDecompressCount_ = 0;
  LoadFailure error_;
  bool errorEndsAsDepressError_ = false;

  // Last, so that it is destroyed first (see the destructor).
  engine::HttpClient transport_;
};

}  // namespace qz
