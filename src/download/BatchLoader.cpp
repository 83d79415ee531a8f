#include "download/BatchLoader.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <stdexcept>
#include <utility>

#include "compression/VerifiedInstall.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/SafeFile.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

// 32-bit counters wrap like the lists' 32-bit sizes instead of overflowing.
int WrappingAdd(int total, std::int64_t amount) {
  return static_cast<int>(static_cast<std::uint32_t>(total) + static_cast<std::uint32_t>(amount));
}

constexpr std::size_t kOutputBufferBytes = 1 << 20;

}  // namespace

BatchLoader::BatchLoader(std::string name, std::size_t maxConcurrentTransfers)
    : name_(std::move(name)), outputBuffer_(kOutputBufferBytes) {
  SetMaxConcurrentTransfers(maxConcurrentTransfers);
}

// The transport goes first (it is the last member): it ends every transfer
// and runs their handlers, which use the rest of the loader, before it stops.
BatchLoader::~BatchLoader() { Reset(); }

void BatchLoader::SetMaxConcurrentTransfers(std::size_t limit) {
  transferLimit_ = std::max<std::size_t>(1, limit);
  transport_.SetMaxConcurrentTransfers(transferLimit_);
}

void BatchLoader::Download(std::shared_ptr<BatchFile> file, const std::string& address, std::int32_t countedSize,
                           std::int64_t listedSize) {
  file->listedSize_ = listedSize;
  {
    std::lock_guard guard(lock_);
    totalDownloadSize_ = WrappingAdd(totalDownloadSize_, countedSize);
    downloadList_.push_back(file);
    // The batch ends on the kept failure at its first poll: nothing to fetch.
    if (!error_.message.empty()) return;
  }
  engine::HttpRequest request;
  request.url = address;
  request.failOnHttpError = true;
  // A body longer than listed is cut off and fails like a reset.
  if (VerifiedInstall::verifying()) request.maxBodyBytes = static_cast<std::uint64_t>(std::max<std::int64_t>(0, listedSize));
  engine::HttpClient::Handlers handlers;
  BatchFile* raw = file.get();
  handlers.onBegin = [raw] { raw->OnTransferBegins(); };
  handlers.onBody = [this, raw](std::span<const std::uint8_t> piece) { OnBody(*raw, piece); };
  handlers.onComplete = [this, file](const engine::HttpResult& result) { OnComplete(file, result); };
  auto transfer = transport_.Start(std::move(request), std::move(handlers));
  std::lock_guard guard(lock_);
  file->transfer_ = std::move(transfer);
}

void BatchLoader::QueueInstall(std::shared_ptr<BatchFile> file) {
  std::lock_guard guard(lock_);
  ++totalDecompressCount_;
  decompressQueue_.push_back(std::move(file));
}

// Worker thread.
void BatchLoader::OnBody(BatchFile& file, std::span<const std::uint8_t> piece) {
  {
    std::lock_guard guard(lock_);
    if (file.closed_) throw std::runtime_error("transfer abandoned");
  }
  try {
    file.WriteBody(piece);
  } catch (const std::exception& failure) {
    file.writeFailure_ = engine::FileError::Classify(failure);
    throw;
  }
  file.received_ += piece.size();
  std::lock_guard guard(lock_);
  downloadedSize_ = WrappingAdd(downloadedSize_, static_cast<std::int64_t>(piece.size()));
}

// Worker thread.
void BatchLoader::OnComplete(const std::shared_ptr<BatchFile>& file, const engine::HttpResult& result) {
  LoadFailure failure{result.error, file->writeFailure_};
  const std::int64_t listed = file->listedSize_;
  if (failure.message.empty() && VerifiedInstall::verifying() &&
      file->received_ != static_cast<std::uint64_t>(std::max<std::int64_t>(0, listed)))
    failure.message = "body is " + std::to_string(file->received_) + " bytes, the list says " + std::to_string(listed);
  if (failure.message.empty()) {
    try {
      file->FinishBody();
    } catch (const std::exception& finishFailure) {
      failure = {finishFailure.what(), engine::FileError::Classify(finishFailure)};
    }
  }
  if (!failure.message.empty()) file->DiscardBody();
  if (failure.message.empty()) engine::Debug::Log("Download Done : " + file->DoneName());

  std::lock_guard guard(lock_);
  file->transfer_.reset();
  if (file->closed_) return;
  workArrived_.notify_all();
  if (!failure.message.empty()) {
    // The file stays listed, so the next poll ends the batch on the failure.
    if (error_.message.empty()) error_ = {file->DescribeTransferFailure(failure.message), failure.fileFailure};
    return;
  }
  downloadList_.remove(file);
  ++totalDecompressCount_;
  decompressQueue_.push_back(file);
}

bool BatchLoader::Poll() {
  std::shared_ptr<BatchFile> toInstall;
  {
    std::unique_lock guard(lock_);
    if (downloadList_.empty() && decompressQueue_.empty() && !decompressCoroutine_) {
      guard.unlock();
      Reset();
      return true;
    }
    if (!error_.message.empty()) {
      LoadFailure failure = error_;
      bool depressFailure = errorEndsAsDepressError_;
      guard.unlock();
      if (depressFailure) EndOnDepressError(failure.message);
      else EndOnLoadError(failure);
      return true;
    }
    if (decompressCoroutine_ && decompressCoroutine_->ended()) {
      // The task failed before it could install its file (the scheduler has
      // logged why); nothing else would ever clear it.
      decompressCoroutine_.reset();
      guard.unlock();
      EndOnDepressError("the decompression task failed");
      return true;
    }
    if (!decompressCoroutine_ && !decompressQueue_.empty()) {
      toInstall = std::move(decompressQueue_.front());
      decompressQueue_.pop_front();
      if (!toInstall) {
        guard.unlock();
        EndOnDepressError("an empty entry was queued for decompression");
        return true;
      }
    }
  }
  // The scheduler runs the task's first slice inside Start, and that slice
  // takes the lock.
  if (toInstall) StartInstall(std::move(toInstall));
  return false;
}

bool BatchLoader::WaitForWork(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock guard(lock_);
  auto pollHasWork = [&] {
    if (!error_.message.empty()) return true;
    if (decompressCoroutine_) return false;
    return !decompressQueue_.empty() || downloadList_.empty();
  };
  if (decompressCoroutine_ && error_.message.empty()) return false;
  return workArrived_.wait_until(guard, deadline, pollHasWork);
}

void BatchLoader::Reset() {
  std::list<std::shared_ptr<BatchFile>> abandoned;
  std::shared_ptr<CoroutineInfo> decompressing;
  {
    std::lock_guard guard(lock_);
    for (const auto& file : downloadList_) file->closed_ = true;
    abandoned.swap(downloadList_);
    totalDownloadSize_ = 0;
    downloadedSize_ = 0;
    decompressQueue_.clear();
    // Forgotten with the batch: a stopped task never resumes its body.
    decompressing.swap(decompressCoroutine_);
    totalDecompressCount_ = 0;
    decompressedCount_ = 0;
  }
  for (const auto& file : abandoned) {
    std::shared_ptr<engine::HttpClient::Transfer> transfer;
    {
      std::lock_guard guard(lock_);
      transfer = file->transfer_;
    }
    // The worker drops what was written when the cancelled transfer ends.
    if (transfer) transfer->Cancel();
  }
  if (decompressing) decompressing->Stop();
}

bool BatchLoader::transfersPending() const {
  std::lock_guard guard(lock_);
  return !downloadList_.empty();
}

bool BatchLoader::installsQueued() const {
  std::lock_guard guard(lock_);
  return !decompressQueue_.empty();
}

bool BatchLoader::installing() const {
  std::lock_guard guard(lock_);
  return decompressCoroutine_ != nullptr;
}

int BatchLoader::downloadedSize() const {
  std::lock_guard guard(lock_);
  return downloadedSize_;
}

int BatchLoader::totalDownloadSize() const {
  std::lock_guard guard(lock_);
  return totalDownloadSize_;
}

int BatchLoader::decompressedCount() const {
  std::lock_guard guard(lock_);
  return decompressedCount_;
}

int BatchLoader::totalDecompressCount() const {
  std::lock_guard guard(lock_);
  return totalDecompressCount_;
}

std::string BatchLoader::errorMsg() const {
  std::lock_guard guard(lock_);
  return error_.message;
}

void BatchLoader::CountInstalled() {
  std::lock_guard guard(lock_);
  ++decompressedCount_;
}

void BatchLoader::StoreError(LoadFailure failure, bool endsAsDepressError) {
  std::lock_guard guard(lock_);
  if (!error_.message.empty()) return;
  error_ = std::move(failure);
  errorEndsAsDepressError_ = endsAsDepressError;
  workArrived_.notify_all();
}

void BatchLoader::StartInstall(std::shared_ptr<BatchFile> file) {
  auto ranToItsEnd = std::make_shared<bool>(false);
  // A task stopped by the loader's end reports at a later pass of the
  // scheduler, when the loader may be gone.
  std::weak_ptr<void> loaderAlive = alive_;
  CoroutineNotify onEnded = [this, ranToItsEnd, loaderAlive](const std::shared_ptr<CoroutineInfo>& coroutineInfo,
                                                             ENotifyCause cause) {
    *ranToItsEnd = cause == ENotifyCause::Ok;
    if (loaderAlive.expired()) return;
    std::lock_guard guard(lock_);
    // A task that installed its file is done with; one stopped by a reset
    // never will be. One that failed or stored a failure stays, so that the
    // next poll reports it rather than seeing an empty batch.
    const bool installed = cause == ENotifyCause::Ok && error_.message.empty();
    if ((installed || cause == ENotifyCause::Break) && decompressCoroutine_ == coroutineInfo)
      decompressCoroutine_.reset();
  };
  BatchFile& installing = *file;
  auto task = Coroutines::Start(installing.Install(std::move(file), *this), std::move(onEnded));
  std::lock_guard guard(lock_);
  // Within the frame's budget the task may run to its end inside Start.
  if (task->ended() && *ranToItsEnd && error_.message.empty()) return;
  decompressCoroutine_ = std::move(task);
}

void BatchLoader::EndOnLoadError(const LoadFailure& failure) {
  engine::Debug::LogError(failure.message);
  if (host_.onLoadError) host_.onLoadError(failure);
  Reset();
}

void BatchLoader::EndOnDepressError(const std::string& reason) {
  engine::Debug::LogError(name_ + " ended: " + reason);
  if (host_.onDepressError) host_.onDepressError();
  Reset();
}

const std::filesystem::path& BatchLoader::DataFolder() { return engine::Application::persistentDataPath(); }

std::string BatchLoader::NameInDataFolder(const std::filesystem::path& path) {
  std::optional<std::string> name = engine::SafeFile::NameBelow(DataFolder(), path);
  if (!name) throw engine::SafeFileError(path.string() + ": refused: not below the data folder " + DataFolder().string());
  return *name;
}

std::vector<std::uint8_t> BatchLoader::ReadWhole(int fd, const std::filesystem::path& where) {
  auto failure = [&where](int error) {
    return engine::FileFailureError("cannot read " + engine::FileError::Describe(error, where) + " for decompression",
                                    error);
  };
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw failure(errno);
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(std::max<off_t>(0, status.st_size)));
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t got = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw failure(errno);
    if (got == 0) break;  // shorter than it was a moment ago
    done += static_cast<std::size_t>(got);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace qz
