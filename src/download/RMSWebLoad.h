#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "download/BundleInfo.h"
#include "engine/HttpClient.h"
#include "tasks/TaskBody.h"

namespace engine {
class SafeTemporaryFile;
}

namespace qz {

class CoroutineInfo;

// One file of a batch. Its temporary file is written only by the transport's
// worker thread; closed is read and written under the loader's lock.
struct RequestState {
  std::shared_ptr<engine::HttpClient::Transfer> request;
  // The temporary file, opened on the first bytes under a unique name beside
  // savePath; removed with the state (it is never installed itself).
  std::shared_ptr<engine::SafeTemporaryFile> saveFileStream;
  BundleInfo bundleInfo;
  std::filesystem::path savePath;  // the temporary file
  std::string loadPath;            // the address
  bool isPackage = false;          // a resource pack (unpacked) or an asset bundle (one LZ4 stream)
  std::function<void(const BundleInfo&)> callback;
  bool closed = false;  // abandoned by a reset
};

// Downloads a batch of asset bundles and resource packs from the update
// server, streams each body to its temporary file, then decompresses the
// files one at a time as scheduler tasks, in the order their transfers
// ended, calling the caller back for each. The resource manager starts the
// downloads of a batch and polls done() once per frame until it ends.
//
// At most maxConcurrentTransfers() transfers run at once; the others wait in
// the order they were started. Transfers complete on the transport's worker
// thread; the lists, counters and error text are shared with it under one
// lock. The first transfer failure is kept for the life of the process, so
// every later batch with work ends at its first poll with the same error. A
// decompression that fails, or whose temporary file is missing (an empty
// body), ends its batch at the next poll with the decompression error.
//
// Every file stays below the data folder without following a link; a body
// is bounded by the bundle's listed size and must have exactly that length.
class RMSWebLoad {
 public:
  static constexpr int BUFFER_SIZE = 10240;
  static constexpr std::size_t DEFAULT_MAX_CONCURRENT_TRANSFERS = 8;

  // What the loader tells the resource manager. Unset members only log.
  struct Host {
    // A batch ended on errorMsg (the error state follows from its words).
    std::function<void(const std::string& errorMsg)> onLoadError;
    // A batch ended because a decompression failed.
    std::function<void()> onDepressError;
  };
  static void SetHost(Host host);

  // How many transfers may run at once (at least 1); applies to transfers
  // started afterwards.
  static void SetMaxConcurrentTransfers(std::size_t limit);
  static std::size_t maxConcurrentTransfers();

  // Starts one transfer: loadPath (full address) into savePath (temporary
  // file). callback (may be empty) is called with bundleInfo on the main
  // thread once the file has been decompressed.
  static void Download(const BundleInfo& bundleInfo, const std::string& loadPath, const std::filesystem::path& savePath,
                       bool isPackage, std::function<void(const BundleInfo&)> callback);
  // The per-frame poll (main thread): starts the next decompression; true
  // once the batch has ended, successfully or not.
  static bool done();
  // True when the batch announced something and no transfer is in progress.
  static bool downloadDone();
  // Abandons the batch: transfers cancelled, queues emptied, counters zeroed
  // and a running decompression asked to stop. The error stays.
  static void Reset();

  static int downloadedSize();
  static int totalDownloadSize();
  static int decompressedCount();
  static int totalDecompressCount();
  static std::string errorMsg();

  // Forgets everything, the error included, after waiting for cancelled
  // transfers: a fresh process as far as the loader is concerned (tests, tools).
  static void ResetProcessState();

 private:
  static void OnBody(RequestState& requestState, std::span<const std::uint8_t> piece);
  static void OnComplete(const std::shared_ptr<RequestState>& requestState, const engine::HttpResult& result);
  static void CloseRequestState(RequestState& requestState);
  static void StartDecompress(std::shared_ptr<RequestState> requestState);
  static TaskBody Decompress(std::shared_ptr<RequestState> requestState);
  static void StoreError(const std::string& message);
  static void EndBatchOnLoadError(const std::string& message);
  static void EndBatchOnDepressError(const std::string& reason);
};

}  // namespace qz
