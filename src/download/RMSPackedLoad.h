#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "download/PackedResourceInfo.h"
#include "engine/FileError.h"
#include "engine/SafeFile.h"
#include "engine/HttpClient.h"
#include "tasks/TaskBody.h"

namespace qz {

class CoroutineInfo;

// One queued or running transfer of a ".lz4" file. Its file is written only
// by the transport's worker thread; the flags are read and written under the
// loader's lock.
struct PackedRequestState {
  std::string loadPath;                            // address of the ".lz4" file
  bool isDownload = false;                         // the transfer has been started
  bool closed = false;                             // abandoned by a reset
  bool running = false;                            // counted in curWebRequestCount
  std::shared_ptr<engine::HttpClient::Transfer> request;
  engine::FileHandle saveFileStream;               // the ".lz4" being written, from the first body piece
  std::uint64_t received = 0;                      // body bytes written to it
  std::shared_ptr<PackedResourceInfo> packedResourceInfo;
};

// Downloads LZ4-packed picture and animation files one at a time, decompresses
// each into its final place as a scheduler task, and appends "path|MD5" to the
// record file of the list that named it. The resource manager queues files
// with Download (or Drepress for a ".lz4" already on the device) and polls
// packedDownloadDone once per frame until the batch has ended.
//
// Every file stays below the data folder without following a link; a body is
// bounded by the listed ".lz4" length, and a file is installed only when it
// decompresses to the listed length and MD5 (a failure installs and records
// nothing, and the next update fetches the file again).
//
// Transfers run one at a time in queue order, each starting as soon as the one
// before it has ended, and complete on the transport's worker thread; the
// lists, counters and error text are shared with it under one lock. The first failure is kept for
// the life of the process, so every later batch with work ends at its first
// poll with the same error.
class RMSPackedLoad {
 public:
  static constexpr int BUFFER_SIZE = 10240;
  static constexpr int Max_WebRequestCount = 1;
  static constexpr const char* DISK_FULL = engine::FileError::kDiskFull;

  // What the loader tells the resource manager. Unset members only log.
  struct Host {
    // A batch ended on errorMsg (the error state follows from its words).
    std::function<void(const std::string& errorMsg)> onLoadError;
    // A batch ended because a queued decompression could not run.
    std::function<void()> onDepressError;
    // After each installed file.
    std::function<void()> onMemoryCleanUp;
  };
  static void SetHost(Host host);

  // Queues a transfer of loadPath into the info's loadSavePath; it starts at a
  // later poll, or as soon as the transfer before it has ended. Adds the
  // info's size to totalDownloadSize.
  static void Download(std::shared_ptr<PackedResourceInfo> packedResourceInfo, std::string loadPath);
  // Queues a downloaded ".lz4" for decompression.
  static void Drepress(std::shared_ptr<PackedResourceInfo> packedResourceInfo);
  // The per-frame poll (main thread): starts the next transfer and the next
  // decompression; true once the batch has ended, successfully or not.
  static bool packedDownloadDone();
  // Waits until the next poll has something to do at once (a finished
  // transfer to decompress, the batch's end, an error) or the deadline
  // passes; false at once while a decompression task runs. Main thread.
  static bool WaitForWork(std::chrono::steady_clock::time_point deadline);
  // True when a batch with downloads has nothing left to fetch or
  // decompress, or when the lists have been examined (checkImageDone) and
  // nothing was queued for download.
  static bool downloadDone(bool checkImageDone);
  // Abandons the batch: transfers are cancelled, queues emptied, counters
  // zeroed and a running decompression asked to stop. The error stays.
  static void PackedDataReset();

  static int downloadedSize();
  static int totalDownloadSize();
  static int decompressedCount();
  static int totalDecompressCount();
  static std::string errorMsg();

  // Appends "fileName|md5" to the record named txtName; md5 is that of the
  // installed file's bytes, as 32 upper-case hexadecimal digits.
  static void WriteTxtData(const PackedResourceInfo& packedResourceInfo, std::string_view md5);

  // Forgets everything, the error included, after waiting for cancelled
  // transfers: a fresh process as far as the loader is concerned (tests, tools).
  static void ResetProcessState();

 private:
  static void StartTransfer(const std::shared_ptr<PackedRequestState>& requestState);
  static void StartDecompress(std::shared_ptr<PackedResourceInfo> packedResourceInfo);
  static TaskBody DecompressPacked(std::shared_ptr<PackedResourceInfo> packedResourceInfo);
  // Decompresses a ".lz4" into its final file when it is what the list
  // says; the MD5 of what was installed, or none with the failure stored.
  static std::optional<std::string> Install(const PackedResourceInfo& info);
  static void OnBody(PackedRequestState& requestState, std::span<const std::uint8_t> piece);
  static void OnComplete(const std::shared_ptr<PackedRequestState>& requestState, const engine::HttpResult& result);
  // The first failure of the process; a decompression failure ends batches
  // as one (DepressError), any other by its words.
  static void StoreError(const std::string& message, bool isDepressFailure = false);
  static void EndBatchOnLoadError(const std::string& message);
  static void EndBatchOnDepressError(const std::string& reason);
};

}  // namespace qz
