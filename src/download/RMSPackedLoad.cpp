#include "download/RMSPackedLoad.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>
#include <utility>
#include <vector>

#include "compression/VerifiedInstall.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"

namespace qz {

// One queued, running or downloaded ".lz4" file. Its file is written only by
// the transport's worker thread.
class PackedRequestState final : public BatchFile {
 public:
  PackedRequestState(RMSPackedLoad& loader, std::shared_ptr<PackedResourceInfo> info, std::string loadPath)
      : loader_(loader),
        keptBodyBytes_(loader.keptBodyBytes_),
        loadPath_(std::move(loadPath)),
        packedResourceInfo_(std::move(info)) {}
  ~PackedRequestState() override { ForgetBody(); }

  void OnTransferBegins() override { engine::Debug::Log("Download Start : " + loadPath_); }
  void WriteBody(std::span<const std::uint8_t> piece) override;
  void FinishBody() override;
  void DiscardBody() override;
  std::string DoneName() const override { return packedResourceInfo_->loadSavePath.string(); }
  std::string DescribeTransferFailure(const std::string& reason) const override {
    return "Download Fail !! " + loadPath_ + " : " + reason;
  }
  TaskBody Install(std::shared_ptr<BatchFile> self, BatchLoader& core) override;

 private:
  // Decompresses the ".lz4" into its final file when it is what the list
  // says; the MD5 of what was installed, or none with the failure stored.
  std::optional<std::string> Decompress(BatchLoader& core);

  // A small body is also kept in memory while it is written, so that its
  // decompression need not read the ".lz4" back (within the loader's budget).
  void KeepBodyIfSmall();
  void ForgetBody();
  std::vector<std::uint8_t> ReadPacked();

  RMSPackedLoad& loader_;
  // The loader's count of kept bytes; shared, since a stopped task may hold
  // its file beyond the loader's end.
  const std::shared_ptr<std::atomic<std::size_t>> keptBodyBytes_;
  const std::string loadPath_;  // address of the ".lz4" file
  const std::shared_ptr<PackedResourceInfo> packedResourceInfo_;
  engine::FileHandle saveFileStream_;  // the ".lz4" being written, from the first body piece
  std::optional<std::vector<std::uint8_t>> body_;  // the same bytes, when kept
  std::size_t bodyReserve_ = 0;                    // counted in keptBodyBytes_
};

namespace {

void RemoveQuietly(const std::filesystem::path& path) {
  try {
    engine::SafeFile::Remove(BatchLoader::DataFolder(), BatchLoader::NameInDataFolder(path));
  } catch (const std::exception&) {
    // Nothing there to remove, or not ours to remove.
  }
}

// The loader writes its ".lz4" files in place rather than under a temporary
// name: what marks a picture as installed is its record line, appended once
// the file is verified and complete, and a partial ".lz4" left by a crash is
// not the listed size, so the next update fetches it again.
engine::FileHandle CreateInPlace(const std::filesystem::path& path) {
  return engine::SafeFile::Open(BatchLoader::DataFolder(), BatchLoader::NameInDataFolder(path),
                                engine::SafeFile::Access::Write);
}

engine::FileFailureError WriteFailure(int error, const std::filesystem::path& path) {
  return engine::FileFailureError("cannot write " + engine::FileError::Describe(error, path), error);
}

}  // namespace

void PackedRequestState::KeepBodyIfSmall() {
  const auto listed = static_cast<std::size_t>(std::max(0, packedResourceInfo_->size));
  if (listed > RMSPackedLoad::kKeptBodyBytes) return;
  std::size_t kept = keptBodyBytes_->fetch_add(listed);
  if (kept + listed > RMSPackedLoad::kKeptBodiesBytes) {
    keptBodyBytes_->fetch_sub(listed);
    return;
  }
  bodyReserve_ = listed;
  body_.emplace().reserve(listed);
}

void PackedRequestState::ForgetBody() {
  keptBodyBytes_->fetch_sub(std::exchange(bodyReserve_, 0));
  body_.reset();
}

std::vector<std::uint8_t> PackedRequestState::ReadPacked() {
  if (body_) {
    std::vector<std::uint8_t> packed = std::move(*body_);
    ForgetBody();
    return packed;
  }
  const std::filesystem::path& path = packedResourceInfo_->loadSavePath;
  engine::FileHandle packedFile =
      engine::SafeFile::Open(BatchLoader::DataFolder(), BatchLoader::NameInDataFolder(path), engine::SafeFile::Access::Read);
  return BatchLoader::ReadWhole(packedFile.get(), path);
}

void PackedRequestState::WriteBody(std::span<const std::uint8_t> piece) {
  const std::filesystem::path& path = packedResourceInfo_->loadSavePath;
  if (!saveFileStream_) {
    saveFileStream_ = CreateInPlace(path);
    KeepBodyIfSmall();
  }
  // Within the reserve: the transport bounds the body by the listed size.
  if (body_) body_->insert(body_->end(), piece.begin(), piece.end());
  while (!piece.empty()) {
    ssize_t written = ::write(saveFileStream_.get(), piece.data(), piece.size());
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) throw WriteFailure(errno, path);
    piece = piece.subspan(static_cast<std::size_t>(written));
  }
}

void PackedRequestState::FinishBody() {
  const std::filesystem::path& path = packedResourceInfo_->loadSavePath;
  // An empty body is an empty LZ4 stream: the file must still exist.
  if (!saveFileStream_) saveFileStream_ = CreateInPlace(path);
  if (::close(saveFileStream_.release()) != 0) throw WriteFailure(errno, path);
}

void PackedRequestState::DiscardBody() {
  ForgetBody();
  saveFileStream_ = engine::FileHandle();
  RemoveQuietly(packedResourceInfo_->loadSavePath);  // a partial file is never kept
}

TaskBody PackedRequestState::Install(std::shared_ptr<BatchFile> self, BatchLoader& core) {
  (void)self;
  const PackedResourceInfo& info = *packedResourceInfo_;
  std::optional<std::string> md5 = Decompress(core);
  if (!md5) co_return;
  // No frame's wait after the file is written: the poll that starts each
  // decompression keeps to the frame's budget, and a decompression that
  // waited a frame would hold the next one back by a further frame.

  engine::Debug::Log("Decompress Done : " + info.depressSavePath.string());
  RemoveQuietly(info.loadSavePath);
  std::optional<LoadFailure> recordFailure;
  try {
    RMSPackedLoad::WriteTxtData(info, *md5);
  } catch (const std::exception& failure) {
    recordFailure = LoadFailure{failure.what(), engine::FileError::Classify(failure)};
  }
  if (recordFailure) {
    core.StoreError(std::move(*recordFailure));
    co_return;
  }
  core.CountInstalled();
  loader_.memoryCleanUpOwed_ = true;
}

std::optional<std::string> PackedRequestState::Decompress(BatchLoader& core) {
  const PackedResourceInfo& info = *packedResourceInfo_;
  ExpectedFile expected;
  if (info.depressSize) expected.length = static_cast<std::uint64_t>(std::max(0, *info.depressSize));
  expected.md5 = info.md5;
  // A ".lz4" that cannot be read fails the task; the poll reports it.
  std::vector<std::uint8_t> packed = ReadPacked();
  // In place: the record line, written once the file is verified, is what
  // marks it as installed (see CreateInPlace).
  InstallResult result =
      VerifiedInstall::Run(packed, BatchLoader::DataFolder(), BatchLoader::NameInDataFolder(info.depressSavePath),
                           expected, core.outputBuffer(), {.placement = VerifiedInstall::EPlacement::InPlace});
  if (result.ok()) return result.md5;
  engine::Debug::LogError("Decompress " + info.depressSavePath.string() + " failed: " + result.message);
  // Not what the list says: fetched again by the next update.
  if (result.failure != EInstallFailure::Write) RemoveQuietly(info.loadSavePath);
  core.StoreError({"Download Fail !! " + info.fileName + " : " + result.message, result.fileFailure},
                  result.failure == EInstallFailure::Decompress);
  return std::nullopt;
}

RMSPackedLoad::RMSPackedLoad() : core_("Packed batch", Max_WebRequestCount) {}

void RMSPackedLoad::SetHost(Host host) {
  core_.SetHost({.onLoadError = std::move(host.onLoadError), .onDepressError = std::move(host.onDepressError)});
  onMemoryCleanUp_ = std::move(host.onMemoryCleanUp);
}

void RMSPackedLoad::Download(std::shared_ptr<PackedResourceInfo> packedResourceInfo, std::string loadPath) {
  if (!packedResourceInfo)
    throw std::invalid_argument("RMSPackedLoad::Download of " + loadPath + " without a file description");
  const std::int32_t size = packedResourceInfo->size;
  std::string address = loadPath;
  core_.Download(std::make_shared<PackedRequestState>(*this, std::move(packedResourceInfo), std::move(loadPath)),
                 address, size, size);
}

void RMSPackedLoad::Drepress(std::shared_ptr<PackedResourceInfo> packedResourceInfo) {
  if (!packedResourceInfo) return core_.QueueInstall(nullptr);
  core_.QueueInstall(std::make_shared<PackedRequestState>(*this, std::move(packedResourceInfo), std::string()));
}

bool RMSPackedLoad::packedDownloadDone() {
  if (!core_.Poll()) return false;
  RunMemoryCleanUp();
  return true;
}

void RMSPackedLoad::RunMemoryCleanUp() {
  if (!std::exchange(memoryCleanUpOwed_, false)) return;
  if (onMemoryCleanUp_) onMemoryCleanUp_();
}

bool RMSPackedLoad::downloadDone(bool checkImageDone) const {
  // A file whose transfer has ended waits in the decompression queue until
  // the next poll; the batch is not done while one does.
  const bool nothingQueued = !core_.transfersPending() && !core_.installsQueued();
  if (core_.totalDownloadSize() > 0 && nothingQueued && !core_.installing()) return true;
  return checkImageDone && core_.totalDownloadSize() == 0 && nothingQueued;
}

void RMSPackedLoad::WriteTxtData(const PackedResourceInfo& packedResourceInfo, std::string_view md5) {
  std::filesystem::path recordPath =
      engine::SafePath::Join(engine::Application::persistentDataPath(), packedResourceInfo.txtName);
  RMSPackedLoadRecord::Append(recordPath, packedResourceInfo.fileName, md5);
}

}  // namespace qz
