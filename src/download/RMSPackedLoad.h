#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "download/BatchLoader.h"
#include "download/PackedResourceInfo.h"

namespace qz {

// Downloads LZ4-packed picture and animation files one at a time, decompresses
// each as a scheduler task (over its own ".lz4", renamed to its final name
// once verified), and appends "path|MD5" to the
// record file of the list that named it. The resource manager holds one,
// queues files with Download (or Drepress for a ".lz4" already on the device)
// and polls packedDownloadDone once per frame until the batch has ended.
//
// Every file stays below the data folder without following a link; a body is
// bounded by the listed ".lz4" length, and a file is installed only when it
// decompresses to the listed length and MD5 (a failure installs and records
// nothing, and the next update fetches the file again).
//
// Transfers run one at a time in queue order (the transport's limit holds the
// others back), each starting as soon as the one before it has ended, and
// complete on the transport's worker thread. The first failure is kept for
// the life of the loader, so every later batch with work ends at its first
// poll with the same error.
class RMSPackedLoad {
 public:
  static constexpr int BUFFER_SIZE = 10240;
  static constexpr int Max_WebRequestCount = 1;
  // A ".lz4" up to this size is kept in memory as well while it arrives, up
  // to the second figure for all files waiting for decompression.
  static constexpr std::size_t kKeptBodyBytes = 256 * 1024;
  static constexpr std::size_t kKeptBodiesBytes = 16 * 1024 * 1024;

  // What the loader tells the resource manager. Unset members only log.
  struct Host {
    // A batch ended on a failure (the error state follows from its kind).
    std::function<void(const LoadFailure& failure)> onLoadError;
    // A batch ended because a queued decompression could not run.
    std::function<void()> onDepressError;
    // After installed files (see RunMemoryCleanUp).
    std::function<void()> onMemoryCleanUp;
  };

  RMSPackedLoad();
  RMSPackedLoad(const RMSPackedLoad&) = delete;
  RMSPackedLoad& operator=(const RMSPackedLoad&) = delete;

  void SetHost(Host host);

  // Queues a transfer of loadPath into the info's loadSavePath; it starts as
  // soon as the transfer before it has ended. Adds the info's size to
  // totalDownloadSize.
  void Download(std::shared_ptr<PackedResourceInfo> packedResourceInfo, std::string loadPath);
  // Queues a downloaded ".lz4" for decompression.
  void Drepress(std::shared_ptr<PackedResourceInfo> packedResourceInfo);
  // The per-frame poll (main thread): starts the next decompression; true
  // once the batch has ended, successfully or not (after the memory clean-up
  // owed for its last files).
  bool packedDownloadDone();
  // The memory clean-up after installed files, once for all the files
  // installed since it last ran: no script runs between two installs of one
  // frame, so a script cannot tell one collection from several. The poll's
  // caller runs it before it lets the frame go on, so that no script ever
  // sees an installed file without a clean-up after it.
  void RunMemoryCleanUp();
  // Waits until the next poll has something to do at once (a finished
  // transfer to decompress, the batch's end, an error) or the deadline
  // passes; false at once while a decompression task runs. Main thread.
  bool WaitForWork(std::chrono::steady_clock::time_point deadline) { return core_.WaitForWork(deadline); }
  // True when a batch with downloads has nothing left to fetch or
  // decompress, or when the lists have been examined (checkImageDone) and
  // nothing was queued for download.
  bool downloadDone(bool checkImageDone) const;
  // Abandons the batch: transfers are cancelled, queues emptied, counters
  // zeroed and a running decompression asked to stop. The error stays.
  void PackedDataReset() { core_.Reset(); }

  int downloadedSize() const { return core_.downloadedSize(); }
  int totalDownloadSize() const { return core_.totalDownloadSize(); }
  int decompressedCount() const { return core_.decompressedCount(); }
  int totalDecompressCount() const { return core_.totalDecompressCount(); }
  std::string errorMsg() const { return core_.errorMsg(); }

  // Appends "fileName|md5" to the record named txtName; md5 is that of the
  // installed file's bytes, as 32 upper-case hexadecimal digits.
  static void WriteTxtData(const PackedResourceInfo& packedResourceInfo, std::string_view md5);

 private:
  friend class PackedRequestState;
  BatchLoader core_;
  std::function<void()> onMemoryCleanUp_;
  bool memoryCleanUpOwed_ = false;  // main thread
  const std::shared_ptr<std::atomic<std::size_t>> keptBodyBytes_ = std::make_shared<std::atomic<std::size_t>>(0);
};

}  // namespace qz
