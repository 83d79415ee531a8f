#include "download/RMSPackedLoad.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "compression/VerifiedInstall.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Hash.h"
#include "engine/SafePath.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

// Everything the transport's worker thread shares with the main thread.
struct SharedState {
  std::mutex lock;
  std::condition_variable workArrived;  // a transfer has ended, or an error was stored
  std::shared_ptr<CoroutineInfo> decompressCoroutine;
  std::list<std::shared_ptr<PackedRequestState>> downloadList;
  std::deque<std::shared_ptr<PackedResourceInfo>> drepressQueue;
  int downloadedSize = 0;
  int totalDownloadSize = 0;
  int decompressedCount = 0;
  int totalDecompressCount = 0;
  std::string errorMsg;
  bool errorIsDepressFailure = false;
  int curWebRequestCount = 0;
};

SharedState& Shared() {
  static SharedState state;
  return state;
}

// The first queued transfer that has not been started, marked as running,
// when there is room for one (under the lock).
std::shared_ptr<PackedRequestState> TakeNextTransfer() {
  SharedState& shared = Shared();
  if (shared.curWebRequestCount >= RMSPackedLoad::Max_WebRequestCount) return nullptr;
  for (const auto& requestState : shared.downloadList) {
    if (requestState->isDownload) continue;
    requestState->isDownload = true;
    requestState->running = true;
    ++shared.curWebRequestCount;
    return requestState;
  }
  return nullptr;
}

// Main thread only.
RMSPackedLoad::Host& CurrentHost() {
  static RMSPackedLoad::Host host;
  return host;
}

// 32-bit counters wrap like the lists' 32-bit sizes instead of overflowing.
int WrappingAdd(int total, std::int64_t amount) {
  return static_cast<int>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(amount));
}

const std::filesystem::path& DataFolder() { return engine::Application::persistentDataPath(); }

// A path the resource manager built below the data folder, as a name below
// it, so that it is opened without following any link.
std::string NameInDataFolder(const std::filesystem::path& path) {
  std::optional<std::string> name = engine::SafeFile::NameBelow(DataFolder(), path);
  if (!name) throw engine::SafeFileError(path.string() + ": refused: not below the data folder " + DataFolder().string());
  return *name;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::filesystem::path& path) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, path));
    }
    bytes = bytes.subspan(static_cast<std::size_t>(written));
  }
}

// The whole ".lz4", read without following a link (its length is the listed one).
std::vector<std::uint8_t> ReadPacked(const std::filesystem::path& path) {
  engine::FileHandle file = engine::SafeFile::Open(DataFolder(), NameInDataFolder(path), engine::SafeFile::Access::Read);
  std::vector<std::uint8_t> bytes;
  std::uint8_t piece[1 << 16];
  for (;;) {
    ssize_t got = ::read(file.get(), piece, sizeof piece);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error("cannot read " + engine::FileError::Describe(errno, path) + " for decompression");
    }
    if (got == 0) return bytes;
    bytes.insert(bytes.end(), piece, piece + got);
  }
}

void RemoveQuietly(const std::filesystem::path& path) {
  try {
    engine::SafeFile::Remove(DataFolder(), NameInDataFolder(path));
  } catch (const std::exception&) {
    // Nothing there to remove, or not ours to remove.
  }
}

// The loader writes its ".lz4" files in place rather than under a temporary
// name: what marks a picture as installed is its record line, appended once
// the file is verified and complete, and a partial ".lz4" left by a crash is
// not the listed size, so the next update fetches it again.
engine::FileHandle CreateInPlace(const std::filesystem::path& path) {
  return engine::SafeFile::Open(DataFolder(), NameInDataFolder(path), engine::SafeFile::Access::Write);
}

// The unit of each read of decompressed output (main thread only).
std::span<std::uint8_t> OutputBuffer() {
  static std::vector<std::uint8_t> buffer(1 << 20);
  return buffer;
}

}  // namespace

void RMSPackedLoad::SetHost(Host host) { CurrentHost() = std::move(host); }

void RMSPackedLoad::Download(std::shared_ptr<PackedResourceInfo> packedResourceInfo, std::string loadPath) {
  if (!packedResourceInfo)
    throw std::invalid_argument("RMSPackedLoad::Download of " + loadPath + " without a file description");
  auto requestState = std::make_shared<PackedRequestState>();
  requestState->loadPath = std::move(loadPath);
  requestState->packedResourceInfo = std::move(packedResourceInfo);
  SharedState& shared = Shared();
  std::lock_guard guard(shared.lock);
  shared.totalDownloadSize = WrappingAdd(shared.totalDownloadSize, requestState->packedResourceInfo->size);
  shared.downloadList.push_back(std::move(requestState));
}

void RMSPackedLoad::Drepress(std::shared_ptr<PackedResourceInfo> packedResourceInfo) {
  SharedState& shared = Shared();
  std::lock_guard guard(shared.lock);
  ++shared.totalDecompressCount;
  shared.drepressQueue.push_back(std::move(packedResourceInfo));
}

bool RMSPackedLoad::packedDownloadDone() {
  SharedState& shared = Shared();
  std::shared_ptr<PackedRequestState> toStart;
  std::shared_ptr<PackedResourceInfo> toDecompress;
  {
    std::unique_lock guard(shared.lock);
    if (shared.downloadList.empty() && shared.drepressQueue.empty() && !shared.decompressCoroutine) {
      guard.unlock();
      PackedDataReset();
      return true;
    }
    if (!shared.errorMsg.empty()) {
      std::string message = shared.errorMsg;
      bool depressFailure = shared.errorIsDepressFailure;
      guard.unlock();
      if (depressFailure) EndBatchOnDepressError(message);
      else EndBatchOnLoadError(message);
      return true;
    }
    if (shared.decompressCoroutine && shared.decompressCoroutine->ended()) {
      // The task failed before it could install its file (its error has been
      // logged by the scheduler); nothing else would ever clear it.
      shared.decompressCoroutine.reset();
      guard.unlock();
      EndBatchOnDepressError("the decompression task failed");
      return true;
    }
    if (!shared.decompressCoroutine && !shared.drepressQueue.empty()) {
      toDecompress = std::move(shared.drepressQueue.front());
      shared.drepressQueue.pop_front();
      if (!toDecompress) {
        guard.unlock();
        EndBatchOnDepressError("an empty entry was queued for decompression");
        return true;
      }
    }
    toStart = TakeNextTransfer();
  }
  // The transport and the scheduler run handlers that take the lock, so both
  // are called without it.
  if (toStart) StartTransfer(toStart);
  if (toDecompress) StartDecompress(std::move(toDecompress));
  return false;
}

bool RMSPackedLoad::WaitForWork(std::chrono::steady_clock::time_point deadline) {
  SharedState& shared = Shared();
  std::unique_lock guard(shared.lock);
  auto pollHasWork = [&] {
    if (!shared.errorMsg.empty()) return true;
    if (shared.decompressCoroutine) return false;
    return !shared.drepressQueue.empty() || shared.downloadList.empty();
  };
  if (shared.decompressCoroutine && shared.errorMsg.empty()) return false;
  return shared.workArrived.wait_until(guard, deadline, pollHasWork);
}

bool RMSPackedLoad::downloadDone(bool checkImageDone) {
  SharedState& shared = Shared();
  std::lock_guard guard(shared.lock);
  // A file whose transfer has ended waits in the decompression queue until
  // the next poll; the batch is not done while one does.
  bool nothingQueued = shared.downloadList.empty() && shared.drepressQueue.empty();
  if (shared.totalDownloadSize > 0 && nothingQueued && !shared.decompressCoroutine) return true;
  return checkImageDone && shared.totalDownloadSize == 0 && nothingQueued;
}

void RMSPackedLoad::PackedDataReset() {
  SharedState& shared = Shared();
  std::list<std::shared_ptr<PackedRequestState>> abandoned;
  std::shared_ptr<CoroutineInfo> decompressing;
  {
    std::lock_guard guard(shared.lock);
    for (const auto& requestState : shared.downloadList) requestState->closed = true;
    abandoned.swap(shared.downloadList);
    shared.totalDownloadSize = 0;
    shared.downloadedSize = 0;
    shared.drepressQueue.clear();
    decompressing = shared.decompressCoroutine;
    shared.totalDecompressCount = 0;
    shared.decompressedCount = 0;
  }
  for (const auto& requestState : abandoned) {
    std::shared_ptr<engine::HttpClient::Transfer> transfer;
    {
      std::lock_guard guard(shared.lock);
      transfer = requestState->request;
    }
    if (transfer) transfer->Cancel();
  }
  if (decompressing) decompressing->Stop();
}

int RMSPackedLoad::downloadedSize() {
  std::lock_guard guard(Shared().lock);
  return Shared().downloadedSize;
}

int RMSPackedLoad::totalDownloadSize() {
  std::lock_guard guard(Shared().lock);
  return Shared().totalDownloadSize;
}

int RMSPackedLoad::decompressedCount() {
  std::lock_guard guard(Shared().lock);
  return Shared().decompressedCount;
}

int RMSPackedLoad::totalDecompressCount() {
  std::lock_guard guard(Shared().lock);
  return Shared().totalDecompressCount;
}

std::string RMSPackedLoad::errorMsg() {
  std::lock_guard guard(Shared().lock);
  return Shared().errorMsg;
}

void RMSPackedLoad::WriteTxtData(const PackedResourceInfo& packedResourceInfo, std::string_view md5) {
  std::filesystem::path recordPath =
      engine::SafePath::Join(engine::Application::persistentDataPath(), packedResourceInfo.txtName);
  RMSPackedLoadRecord::Append(recordPath, packedResourceInfo.fileName, md5);
}

void RMSPackedLoad::ResetProcessState() {
  PackedDataReset();
  // Cancelled transfers end soon on the transport's thread; wait for them so
  // that none of them touches the fresh state.
  SharedState& shared = Shared();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    {
      std::lock_guard guard(shared.lock);
      if (shared.curWebRequestCount == 0 || std::chrono::steady_clock::now() > deadline) {
        shared.errorMsg.clear();
        shared.errorIsDepressFailure = false;
        shared.curWebRequestCount = 0;
        shared.decompressCoroutine.reset();
        return;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void RMSPackedLoad::StartTransfer(const std::shared_ptr<PackedRequestState>& requestState) {
  engine::Debug::Log("Download Start : " + requestState->loadPath);
  engine::HttpRequest request;
  request.url = requestState->loadPath;
  request.failOnHttpError = true;
  // A body longer than the listed ".lz4" is cut off and fails like a reset.
  if (VerifiedInstall::verifying())
    request.maxBodyBytes = static_cast<std::uint64_t>(std::max(0, requestState->packedResourceInfo->size));
  engine::HttpClient::Handlers handlers;
  handlers.onBody = [requestState](std::span<const std::uint8_t> piece) { OnBody(*requestState, piece); };
  handlers.onComplete = [requestState](const engine::HttpResult& result) { OnComplete(requestState, result); };
  auto transfer = engine::HttpClient::Shared().Start(std::move(request), std::move(handlers));
  bool abandoned = false;
  {
    std::lock_guard guard(Shared().lock);
    requestState->request = transfer;
    abandoned = requestState->closed;
  }
  if (abandoned) transfer->Cancel();
}

// Worker thread.
void RMSPackedLoad::OnBody(PackedRequestState& requestState, std::span<const std::uint8_t> piece) {
  const std::filesystem::path& path = requestState.packedResourceInfo->loadSavePath;
  if (!requestState.saveFileStream) requestState.saveFileStream = CreateInPlace(path);
  WriteAll(requestState.saveFileStream.get(), piece, path);
  requestState.received += piece.size();
  SharedState& shared = Shared();
  std::lock_guard guard(shared.lock);
  if (requestState.closed) throw std::runtime_error("transfer abandoned");
  shared.downloadedSize = WrappingAdd(shared.downloadedSize, static_cast<std::int64_t>(piece.size()));
}

// Worker thread.
void RMSPackedLoad::OnComplete(const std::shared_ptr<PackedRequestState>& requestState,
                               const engine::HttpResult& result) {
  std::string failure = result.error;
  const std::filesystem::path& loadSavePath = requestState->packedResourceInfo->loadSavePath;
  const std::int32_t listed = requestState->packedResourceInfo->size;
  if (failure.empty() && VerifiedInstall::verifying() && requestState->received != static_cast<std::uint64_t>(listed))
    failure = "body is " + std::to_string(requestState->received) + " bytes, the list says " + std::to_string(listed);
  if (failure.empty()) {
    try {
      // An empty body is an empty LZ4 stream: the file must still exist.
      if (!requestState->saveFileStream) requestState->saveFileStream = CreateInPlace(loadSavePath);
      if (::close(requestState->saveFileStream.release()) != 0)
        throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, loadSavePath));
    } catch (const std::exception& writeFailure) {
      failure = writeFailure.what();
    }
  }
  requestState->saveFileStream = engine::FileHandle();
  if (!failure.empty()) RemoveQuietly(loadSavePath);  // a partial file is never kept
  if (failure.empty()) engine::Debug::Log("Download Done : " + loadSavePath.string());

  SharedState& shared = Shared();
  std::shared_ptr<PackedRequestState> next;
  {
    std::lock_guard guard(shared.lock);
    if (requestState->running) {
      requestState->running = false;
      --shared.curWebRequestCount;
    }
    requestState->request.reset();
    if (requestState->closed) return;
    shared.workArrived.notify_all();
    if (!failure.empty()) {
      // The state stays queued, so the next poll ends the batch on the error.
      if (shared.errorMsg.empty()) shared.errorMsg = "Download Fail !! " + requestState->loadPath + " : " + failure;
      return;
    }
    shared.downloadList.remove(requestState);
    ++shared.totalDecompressCount;
    shared.drepressQueue.push_back(requestState->packedResourceInfo);
    // The next file follows at once rather than at the next poll, so the
    // transfers run back to back while the main thread decompresses.
    next = TakeNextTransfer();
  }
  if (next) StartTransfer(next);
}

void RMSPackedLoad::StartDecompress(std::shared_ptr<PackedResourceInfo> packedResourceInfo) {
  auto ranToItsEnd = std::make_shared<bool>(false);
  CoroutineNotify onEnded = [ranToItsEnd](const std::shared_ptr<CoroutineInfo>& coroutineInfo, ENotifyCause cause) {
    *ranToItsEnd = cause == ENotifyCause::Ok;
    // A task stopped by a reset will never clear itself.
    if (cause != ENotifyCause::Break) return;
    SharedState& shared = Shared();
    std::lock_guard guard(shared.lock);
    if (shared.decompressCoroutine == coroutineInfo) shared.decompressCoroutine.reset();
  };
  auto task = Coroutines::Start(DecompressPacked(std::move(packedResourceInfo)), std::move(onEnded));
  std::lock_guard guard(Shared().lock);
  // Within the frame's budget the task may run to its end inside Start, and
  // has then cleared itself already; one that stored an error stays, so that
  // the next poll reports it.
  if (task->ended() && *ranToItsEnd && Shared().errorMsg.empty()) return;
  Shared().decompressCoroutine = std::move(task);
}

TaskBody RMSPackedLoad::DecompressPacked(std::shared_ptr<PackedResourceInfo> packedResourceInfo) {
  const PackedResourceInfo& info = *packedResourceInfo;
  std::optional<std::string> md5 = Install(info);
  if (!md5) co_return;
  // No frame's wait after the file is written: the poll that starts each
  // decompression keeps to the frame's budget, and a decompression that
  // waited a frame would hold the next one back by a further frame.

  engine::Debug::Log("Decompress Done : " + info.depressSavePath.string());
  RemoveQuietly(info.loadSavePath);
  std::string recordFailure;
  try {
    WriteTxtData(info, *md5);
  } catch (const std::exception& failure) {
    recordFailure = failure.what();
  }
  if (!recordFailure.empty()) {
    StoreError(recordFailure);
    co_return;
  }
  {
    std::lock_guard guard(Shared().lock);
    ++Shared().decompressedCount;
  }
  if (CurrentHost().onMemoryCleanUp) CurrentHost().onMemoryCleanUp();
  std::lock_guard guard(Shared().lock);
  Shared().decompressCoroutine.reset();
}

std::optional<std::string> RMSPackedLoad::Install(const PackedResourceInfo& info) {
  ExpectedFile expected;
  if (info.depressSize) expected.length = static_cast<std::uint64_t>(std::max(0, *info.depressSize));
  expected.md5 = info.md5;
  // A ".lz4" that cannot be read fails the task; the poll reports it.
  std::vector<std::uint8_t> packed = ReadPacked(info.loadSavePath);
  // In place: the record line, written once the file is verified, is what
  // marks it as installed (see CreateInPlace).
  InstallResult result = VerifiedInstall::Run(packed, DataFolder(), NameInDataFolder(info.depressSavePath), expected,
                                              OutputBuffer(), {.placement = VerifiedInstall::EPlacement::InPlace});
  if (result.ok()) return result.md5;
  engine::Debug::LogError("Decompress " + info.depressSavePath.string() + " failed: " + result.message);
  // Not what the list says: fetched again by the next update.
  if (result.failure != EInstallFailure::Write) RemoveQuietly(info.loadSavePath);
  StoreError("Download Fail !! " + info.fileName + " : " + result.message,
             result.failure == EInstallFailure::Decompress);
  return std::nullopt;
}

void RMSPackedLoad::StoreError(const std::string& message, bool isDepressFailure) {
  std::lock_guard guard(Shared().lock);
  if (!Shared().errorMsg.empty()) return;
  Shared().errorMsg = message;
  Shared().errorIsDepressFailure = isDepressFailure;
}

void RMSPackedLoad::EndBatchOnLoadError(const std::string& message) {
  engine::Debug::LogError(message);
  if (CurrentHost().onLoadError) CurrentHost().onLoadError(message);
  PackedDataReset();
}

void RMSPackedLoad::EndBatchOnDepressError(const std::string& reason) {
  engine::Debug::LogError("Packed batch ended: " + reason);
  if (CurrentHost().onDepressError) CurrentHost().onDepressError();
  PackedDataReset();
}

}  // namespace qz
