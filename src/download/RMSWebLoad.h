#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "download/BatchLoader.h"
#include "download/BundleInfo.h"

namespace qz {

// Downloads a batch of asset bundles and resource packs from the update
// server, streams each body to its temporary file, then decompresses the
// files one at a time as scheduler tasks, in the order their transfers
// ended, calling the caller back for each. The resource manager holds one,
// starts the downloads of a batch and polls it every frame until it ends;
// within a frame's budget it polls again as soon as there is work, so a
// decompression that fits in the budget ends in the frame it started in and
// the next one may follow at once.
//
// At most maxConcurrentTransfers() transfers run at once; the others wait in
// the order they were started. Transfers complete on the transport's worker
// thread. The first transfer failure is kept for the life of the loader, so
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

  using Host = BatchLoader::Host;

  RMSWebLoad();
  RMSWebLoad(const RMSWebLoad&) = delete;
  RMSWebLoad& operator=(const RMSWebLoad&) = delete;

  void SetHost(Host host) { core_.SetHost(std::move(host)); }

  // How many transfers may run at once (at least 1).
  void SetMaxConcurrentTransfers(std::size_t limit) { core_.SetMaxConcurrentTransfers(limit); }
  std::size_t maxConcurrentTransfers() const { return core_.maxConcurrentTransfers(); }

  // Starts one transfer: loadPath (full address) into savePath (temporary
  // file). callback (may be empty) is called with bundleInfo on the main
  // thread once the file has been decompressed.
  void Download(const BundleInfo& bundleInfo, const std::string& loadPath, const std::filesystem::path& savePath,
                bool isPackage, std::function<void(const BundleInfo&)> callback);
  // The per-frame poll (main thread): starts the next decompression; true
  // once the batch has ended, successfully or not.
  bool done() { return core_.Poll(); }
  // The poll repeated while the scheduler's frame budget lasts, waiting in
  // between for a transfer to end; true once the batch has ended.
  bool DoneWithinCostTime();
  // True when the batch announced something and no transfer is in progress.
  bool downloadDone() const { return core_.totalDownloadSize() > 0 && !core_.transfersPending(); }
  // Abandons the batch: transfers cancelled, queues emptied, counters zeroed
  // and a running decompression asked to stop. The error stays.
  void Reset() { core_.Reset(); }

  int downloadedSize() const { return core_.downloadedSize(); }
  int totalDownloadSize() const { return core_.totalDownloadSize(); }
  int decompressedCount() const { return core_.decompressedCount(); }
  int totalDecompressCount() const { return core_.totalDecompressCount(); }
  std::string errorMsg() const { return core_.errorMsg(); }

 private:
  BatchLoader core_;
};

}  // namespace qz
