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
  // Puts the ".lz4" back as it arrived, after a failed write over it, so that
  // the next update decompresses it without fetching it again.
  void RestorePacked(std::span<const std::uint8_t> packed);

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

  // The ".lz4" became the installed file (see Decompress): it is gone.
  engine::Debug::Log("Decompress Done : " + info.depressSavePath.string());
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

// The output is written over the ".lz4" itself, whose bytes are in memory
// by then, and once it is verified that file is renamed to its final name:
// one file is made per picture and none deleted, where a separate output
// file would cost a second and the deletion of the first. Until the rename
// the final name keeps what it had; on a failure it goes, as does the ".lz4"
// (unless it could not be written: it is then put back for the next update).
std::optional<std::string> PackedRequestState::Decompress(BatchLoader& core) {
  const PackedResourceInfo& info = *packedResourceInfo_;
  ExpectedFile expected;
  if (info.depressSize) expected.length = static_cast<std::uint64_t>(std::max(0, *info.depressSize));
  expected.md5 = info.md5;
  // A ".lz4" that cannot be read fails the task; the poll reports it.
  std::vector<std::uint8_t> packed = ReadPacked();
  const std::string packedName = BatchLoader::NameInDataFolder(info.loadSavePath);
  const std::string finalName = BatchLoader::NameInDataFolder(info.depressSavePath);
  try {
    // A link, folder or device under the final name is refused before any work.
    engine::SafeFile::FileSize(BatchLoader::DataFolder(), finalName);
  } catch (const std::exception& refused) {
    engine::Debug::LogError("Decompress " + info.depressSavePath.string() + " failed: " + refused.what());
    core.StoreError({"Download Fail !! " + info.fileName + " : " + refused.what(), engine::FileError::Classify(refused)});
    return std::nullopt;
  }
  InstallResult result = VerifiedInstall::Run(packed, BatchLoader::DataFolder(), packedName, expected,
                                              core.outputBuffer(), {.placement = VerifiedInstall::EPlacement::InPlace});
  if (result.ok()) {
    try {
      engine::SafeFile::Rename(BatchLoader::DataFolder(), packedName, finalName);
      return result.md5;
    } catch (const std::exception& failure) {
      result = InstallResult{.failure = EInstallFailure::Write,
                             .message = failure.what(),
                             .fileFailure = engine::FileError::Classify(failure)};
    }
  }
  engine::Debug::LogError("Decompress " + info.depressSavePath.string() + " failed: " + result.message);
  RemoveQuietly(info.depressSavePath);
  // Not what the list says: fetched again by the next update.
  if (result.failure == EInstallFailure::Write) RestorePacked(packed);
  else RemoveQuietly(info.loadSavePath);
  core.StoreError({"Download Fail !! " + info.fileName + " : " + result.message, result.fileFailure},
                  result.failure == EInstallFailure::Decompress);
  return std::nullopt;
}

void PackedRequestState::RestorePacked(std::span<const std::uint8_t> packed) {
  const std::filesystem::path& path = packedResourceInfo_->loadSavePath;
  try {
    engine::FileHandle file = CreateInPlace(path);
    while (!packed.empty()) {
      ssize_t written = ::write(file.get(), packed.data(), packed.size());
      if (written < 0 && errno == EINTR) continue;
      if (written < 0) throw WriteFailure(errno, path);
      packed = packed.subspan(static_cast<std::size_t>(written));
    }
    if (::close(file.release()) != 0) throw WriteFailure(errno, path);
  } catch (const std::exception&) {
    RemoveQuietly(path);  // a partial ".lz4" is never kept
  }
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
