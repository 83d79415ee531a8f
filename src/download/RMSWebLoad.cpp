#include "download/RMSWebLoad.h"

#include <deque>
#include <fstream>
#include <list>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include <unistd.h>

#include <algorithm>

#include "compression/CompressManager.h"
#include "compression/VerifiedInstall.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

// Everything the transport's worker threads share with the main thread.
struct SharedState {
  std::mutex lock;
  std::shared_ptr<CoroutineInfo> decompressCoroutine;
  std::list<std::shared_ptr<RequestState>> downloadList;
  std::deque<std::shared_ptr<RequestState>> decompressQueue;
  int downloadedSize = 0;
  int totalDownloadSize = 0;
  int decompressedCount = 0;
  int totalDecompressCount = 0;
  std::string errorMsg;
};

SharedState& Shared() {
  static SharedState state;
  return state;
}

// Main thread only.
RMSWebLoad::Host& CurrentHost() {
  static RMSWebLoad::Host host;
  return host;
}

std::size_t& TransferLimit() {
  static std::size_t limit = RMSWebLoad::DEFAULT_MAX_CONCURRENT_TRANSFERS;
  return limit;
}

// The loader's own transport, so that its transfer limit holds for its
// batches alone. Main thread only.
engine::HttpClient& Transport() {
  static engine::HttpClient client;
  static std::size_t appliedLimit = 0;
  if (appliedLimit != TransferLimit()) {
    client.SetMaxConcurrentTransfers(TransferLimit());
    appliedLimit = TransferLimit();
  }
  return client;
}

// 32-bit counters wrap like the lists' 32-bit sizes instead of overflowing.
int WrappingAdd(int total, std::int64_t amount) {
  return static_cast<int>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(amount));
}

const std::filesystem::path& DataFolder() { return engine::Application::persistentDataPath(); }

// A path below the data folder as a name below it, opened through no link.
std::string NameInDataFolder(const std::filesystem::path& path) {
  std::optional<std::string> name = engine::SafeFile::NameBelow(DataFolder(), path);
  if (!name) throw engine::SafeFileError(path.string() + ": refused: not below the data folder " + DataFolder().string());
  return *name;
}

// The downloaded body, read back from its temporary file.
std::vector<std::uint8_t> ReadBack(const RequestState& state) {
  if (!state.saveFileStream) throw std::runtime_error("no body arrived for " + state.savePath.string());
  const engine::SafeTemporaryFile& file = *state.saveFileStream;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.length()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(file.fd(), bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got <= 0) throw std::runtime_error("cannot read " + file.temporaryPath().string() + " for decompression");
    done += static_cast<std::size_t>(got);
  }
  return bytes;
}

// The unit of each slice of decompressed output (main thread only).
std::span<std::uint8_t> OutputBuffer() {
  static std::vector<std::uint8_t> buffer(1 << 20);
  return buffer;
}

}  // namespace

void RMSWebLoad::SetHost(Host host) { CurrentHost() = std::move(host); }

void RMSWebLoad::SetMaxConcurrentTransfers(std::size_t limit) { TransferLimit() = limit == 0 ? 1 : limit; }

std::size_t RMSWebLoad::maxConcurrentTransfers() { return TransferLimit(); }

void RMSWebLoad::Download(const BundleInfo& bundleInfo, const std::string& loadPath,
                          const std::filesystem::path& savePath, bool isPackage,
                          std::function<void(const BundleInfo&)> callback) {
  auto requestState = std::make_shared<RequestState>();
  requestState->bundleInfo = bundleInfo;
  requestState->loadPath = loadPath;
  requestState->savePath = savePath;
  requestState->isPackage = isPackage;
  requestState->callback = std::move(callback);
  SharedState& shared = Shared();
  {
    std::lock_guard guard(shared.lock);
    shared.totalDownloadSize = WrappingAdd(shared.totalDownloadSize, bundleInfo.size32());
    shared.downloadList.push_back(requestState);
  }
  engine::Debug::Log("Download Start : " + engine::Debug::Escape(bundleInfo.name));

  engine::HttpRequest request;
  request.url = loadPath;
  request.failOnHttpError = true;
  // A body longer than the listed bundle is cut off and fails like a reset.
  if (VerifiedInstall::verifying()) request.maxBodyBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, bundleInfo.size));
  engine::HttpClient::Handlers handlers;
  handlers.onBody = [requestState](std::span<const std::uint8_t> piece) { OnBody(*requestState, piece); };
  handlers.onComplete = [requestState](const engine::HttpResult& result) { OnComplete(requestState, result); };
  auto transfer = Transport().Start(std::move(request), std::move(handlers));
  std::lock_guard guard(shared.lock);
  requestState->request = std::move(transfer);
}

// Worker thread.
void RMSWebLoad::OnBody(RequestState& requestState, std::span<const std::uint8_t> piece) {
  SharedState& shared = Shared();
  {
    std::lock_guard guard(shared.lock);
    if (requestState.closed) throw std::runtime_error("transfer abandoned");
  }
  if (!requestState.saveFileStream)
    requestState.saveFileStream = std::make_shared<engine::SafeTemporaryFile>(
        DataFolder(), NameInDataFolder(requestState.savePath), engine::SafeTemporaryFile::Folders::MustExist);
  while (!piece.empty()) {
    const auto read = piece.first(std::min<std::size_t>(piece.size(), BUFFER_SIZE));
    requestState.saveFileStream->Write(read);
    piece = piece.subspan(read.size());
    std::lock_guard guard(shared.lock);
    shared.downloadedSize = WrappingAdd(shared.downloadedSize, static_cast<std::int64_t>(read.size()));
  }
}

// Worker thread.
void RMSWebLoad::OnComplete(const std::shared_ptr<RequestState>& requestState, const engine::HttpResult& result) {
  std::string failure = result.error;
  const std::uint64_t received = requestState->saveFileStream ? requestState->saveFileStream->length() : 0;
  const std::int64_t listed = requestState->bundleInfo.size;
  if (failure.empty() && VerifiedInstall::verifying() && received != static_cast<std::uint64_t>(std::max<std::int64_t>(0, listed)))
    failure = "body is " + std::to_string(received) + " bytes, the list says " + std::to_string(listed);
  if (!failure.empty()) requestState->saveFileStream.reset();  // removes the partial file

  SharedState& shared = Shared();
  std::lock_guard guard(shared.lock);
  requestState->request.reset();
  if (requestState->closed) return;
  if (!failure.empty()) {
    // The state stays listed, so the next poll ends the batch on the error.
    if (shared.errorMsg.empty())
      shared.errorMsg = "Download Fail !! " + engine::Debug::Escape(requestState->bundleInfo.name) + " (" +
                        requestState->loadPath + ") : " + failure;
    return;
  }
  engine::Debug::Log("Download Done : " + engine::Debug::Escape(requestState->bundleInfo.name));
  shared.downloadList.remove(requestState);
  ++shared.totalDecompressCount;
  shared.decompressQueue.push_back(requestState);
}

bool RMSWebLoad::done() {
  SharedState& shared = Shared();
  std::shared_ptr<RequestState> toDecompress;
  {
    std::unique_lock guard(shared.lock);
    if (shared.downloadList.empty() && shared.decompressQueue.empty() && !shared.decompressCoroutine) {
      guard.unlock();
      Reset();
      return true;
    }
    if (!shared.errorMsg.empty()) {
      std::string message = shared.errorMsg;
      guard.unlock();
      EndBatchOnLoadError(message);
      return true;
    }
    if (shared.decompressCoroutine && shared.decompressCoroutine->ended()) {
      // The task failed before it could finish its file (the scheduler has
      // logged why); nothing else would ever clear it.
      shared.decompressCoroutine.reset();
      guard.unlock();
      EndBatchOnDepressError("a decompression task failed");
      return true;
    }
    if (!shared.decompressCoroutine && !shared.decompressQueue.empty()) {
      toDecompress = std::move(shared.decompressQueue.front());
      shared.decompressQueue.pop_front();
    }
  }
  // The scheduler runs the task's first slice inside Start, and that slice
  // takes the lock.
  if (toDecompress) StartDecompress(std::move(toDecompress));
  return false;
}

bool RMSWebLoad::downloadDone() {
  std::lock_guard guard(Shared().lock);
  return Shared().totalDownloadSize > 0 && Shared().downloadList.empty();
}

void RMSWebLoad::Reset() {
  SharedState& shared = Shared();
  std::list<std::shared_ptr<RequestState>> abandoned;
  std::shared_ptr<CoroutineInfo> decompressing;
  {
    std::lock_guard guard(shared.lock);
    for (const auto& requestState : shared.downloadList) requestState->closed = true;
    abandoned.swap(shared.downloadList);
    shared.totalDownloadSize = 0;
    shared.downloadedSize = 0;
    shared.decompressQueue.clear();
    // Forgotten with the batch: a stopped task never resumes its body.
    decompressing.swap(shared.decompressCoroutine);
    shared.totalDecompressCount = 0;
    shared.decompressedCount = 0;
  }
  for (const auto& requestState : abandoned) CloseRequestState(*requestState);
  if (decompressing) decompressing->Stop();
}

void RMSWebLoad::CloseRequestState(RequestState& requestState) {
  std::shared_ptr<engine::HttpClient::Transfer> transfer;
  {
    std::lock_guard guard(Shared().lock);
    transfer = requestState.request;
  }
  // The worker closes the temporary file when the cancelled transfer ends.
  if (transfer) transfer->Cancel();
}

int RMSWebLoad::downloadedSize() {
  std::lock_guard guard(Shared().lock);
  return Shared().downloadedSize;
}

int RMSWebLoad::totalDownloadSize() {
  std::lock_guard guard(Shared().lock);
  return Shared().totalDownloadSize;
}

int RMSWebLoad::decompressedCount() {
  std::lock_guard guard(Shared().lock);
  return Shared().decompressedCount;
}

int RMSWebLoad::totalDecompressCount() {
  std::lock_guard guard(Shared().lock);
  return Shared().totalDecompressCount;
}

std::string RMSWebLoad::errorMsg() {
  std::lock_guard guard(Shared().lock);
  return Shared().errorMsg;
}

void RMSWebLoad::ResetProcessState() {
  SharedState& shared = Shared();
  std::vector<std::shared_ptr<engine::HttpClient::Transfer>> inFlight;
  {
    std::lock_guard guard(shared.lock);
    for (const auto& requestState : shared.downloadList)
      if (requestState->request) inFlight.push_back(requestState->request);
  }
  Reset();
  for (const auto& transfer : inFlight) transfer->Wait();
  std::lock_guard guard(shared.lock);
  shared.errorMsg.clear();
  shared.decompressCoroutine.reset();
}

void RMSWebLoad::StartDecompress(std::shared_ptr<RequestState> requestState) {
  CoroutineNotify onEnded = [](const std::shared_ptr<CoroutineInfo>& coroutineInfo, ENotifyCause cause) {
    // A task stopped by a reset never reaches its end, which clears it.
    if (cause != ENotifyCause::Break) return;
    std::lock_guard guard(Shared().lock);
    if (Shared().decompressCoroutine == coroutineInfo) Shared().decompressCoroutine.reset();
  };
  // The body always yields before its end, so a task that has ended when
  // Start returns has failed, and the next poll reports it.
  auto task = Coroutines::Start(Decompress(std::move(requestState)), std::move(onEnded));
  std::lock_guard guard(Shared().lock);
  Shared().decompressCoroutine = std::move(task);
}

TaskBody RMSWebLoad::Decompress(std::shared_ptr<RequestState> requestState) {
  RequestState& state = *requestState;
  std::vector<std::uint8_t> packed = ReadBack(state);
  if (state.isPackage) {
    co_yield CompressManager::DataReadAndDecompress(std::move(packed));
  } else {
    // One slice of output per frame, into a file confined below the data folder.
    VerifiedInstall install(packed, DataFolder(), state.bundleInfo.name + RMSGlobal::RESOURCES_EXTENSION, {},
                            OutputBuffer(), {.hashOutput = false});
    while (install.Step()) co_yield nullptr;
    if (!install.result().ok()) throw std::runtime_error(install.result().message);
  }
  engine::Debug::Log("Decompress Done : " + engine::Debug::Escape(state.bundleInfo.name));
  state.saveFileStream.reset();  // the temporary file is removed
  if (state.callback) {
    try {
      state.callback(state.bundleInfo);
    } catch (const std::exception& failure) {
      // The task stays set, so the next poll ends the batch on the error.
      StoreError("Download Fail !! " + engine::Debug::Escape(state.bundleInfo.name) + " : " + failure.what());
      co_return;
    }
  }
  std::lock_guard guard(Shared().lock);
  Shared().decompressCoroutine.reset();
  ++Shared().decompressedCount;
}

void RMSWebLoad::StoreError(const std::string& message) {
  std::lock_guard guard(Shared().lock);
  if (Shared().errorMsg.empty()) Shared().errorMsg = message;
}

void RMSWebLoad::EndBatchOnLoadError(const std::string& message) {
  engine::Debug::LogError(message);
  if (CurrentHost().onLoadError) CurrentHost().onLoadError(message);
  Reset();
}

void RMSWebLoad::EndBatchOnDepressError(const std::string& reason) {
  engine::Debug::LogError("Web load batch ended: " + reason);
  if (CurrentHost().onDepressError) CurrentHost().onDepressError();
  Reset();
}

}  // namespace qz
