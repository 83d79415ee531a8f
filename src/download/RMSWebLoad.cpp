#include "download/RMSWebLoad.h"

#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "compression/CompressManager.h"
#include "compression/VerifiedInstall.h"
#include "download/RMSGlobal.h"
#include "engine/Debug.h"
#include "engine/SafeFile.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

// One file of a batch. Its temporary file is written only by the
// transport's worker thread until its transfer has ended.
class RequestState final : public BatchFile {
 public:
  RequestState(const BundleInfo& bundleInfo, const std::string& loadPath, const std::filesystem::path& savePath,
               bool isPackage, std::function<void(const BundleInfo&)> callback)
      : bundleInfo_(bundleInfo),
        savePath_(savePath),
        loadPath_(loadPath),
        isPackage_(isPackage),
        callback_(std::move(callback)) {}

  void WriteBody(std::span<const std::uint8_t> piece) override {
    if (!saveFileStream_)
      saveFileStream_ = std::make_unique<engine::SafeTemporaryFile>(
          BatchLoader::DataFolder(), BatchLoader::NameInDataFolder(savePath_), engine::SafeTemporaryFile::Folders::MustExist);
    saveFileStream_->Write(piece);
  }
  void FinishBody() override {}
  void DiscardBody() override { saveFileStream_.reset(); }  // removes the partial file
  std::string DoneName() const override { return engine::Debug::Escape(bundleInfo_.name); }
  std::string DescribeTransferFailure(const std::string& reason) const override {
    return "Download Fail !! " + engine::Debug::Escape(bundleInfo_.name) + " (" + loadPath_ + ") : " + reason;
  }
  TaskBody Install(std::shared_ptr<BatchFile> self, BatchLoader& core) override;

 private:
  // The downloaded body, read back from its temporary file.
  std::vector<std::uint8_t> ReadBack() const {
    if (!saveFileStream_) throw std::runtime_error("no body arrived for " + savePath_.string());
    return BatchLoader::ReadWhole(saveFileStream_->fd(), saveFileStream_->temporaryPath());
  }

  const BundleInfo bundleInfo_;
  const std::filesystem::path savePath_;  // the temporary file
  const std::string loadPath_;            // the address
  const bool isPackage_;                  // a resource pack (unpacked) or an asset bundle (one LZ4 stream)
  const std::function<void(const BundleInfo&)> callback_;
  // Opened on the first bytes under a unique name beside savePath; removed
  // with the state (it is never installed itself).
  std::unique_ptr<engine::SafeTemporaryFile> saveFileStream_;
};

TaskBody RequestState::Install(std::shared_ptr<BatchFile> self, BatchLoader& core) {
  (void)self;
  std::vector<std::uint8_t> packed = ReadBack();
  if (isPackage_) {
    co_yield CompressManager::DataReadAndDecompress(std::move(packed));
  } else {
    // Slices of output while the frame's budget lasts, into a file confined
    // below the data folder.
    VerifiedInstall install(packed, BatchLoader::DataFolder(), bundleInfo_.name + RMSGlobal::RESOURCES_EXTENSION, {},
                            core.outputBuffer(), {.hashOutput = false});
    while (install.Step())
      if (!Coroutines::WithinCostTime()) co_yield nullptr;
    if (!install.result().ok()) throw std::runtime_error(install.result().message);
  }
  engine::Debug::Log("Decompress Done : " + engine::Debug::Escape(bundleInfo_.name));
  saveFileStream_.reset();  // the temporary file is removed
  std::optional<LoadFailure> failure;
  try {
    if (callback_) callback_(bundleInfo_);
  } catch (const std::exception& callbackFailure) {
    failure = LoadFailure{"Download Fail !! " + engine::Debug::Escape(bundleInfo_.name) + " : " + callbackFailure.what(),
                          engine::FileError::Classify(callbackFailure)};
  }
  // The next poll ends the batch on it.
  if (failure) {
    core.StoreError(std::move(*failure));
    co_return;
  }
  core.CountInstalled();
}

}  // namespace

RMSWebLoad::RMSWebLoad() : core_("Web load batch", DEFAULT_MAX_CONCURRENT_TRANSFERS) {}

void RMSWebLoad::Download(const BundleInfo& bundleInfo, const std::string& loadPath,
                          const std::filesystem::path& savePath, bool isPackage,
                          std::function<void(const BundleInfo&)> callback) {
  engine::Debug::Log("Download Start : " + engine::Debug::Escape(bundleInfo.name));
  core_.Download(std::make_shared<RequestState>(bundleInfo, loadPath, savePath, isPackage, std::move(callback)),
                 loadPath, bundleInfo.size32(), bundleInfo.size);
}

bool RMSWebLoad::DoneWithinCostTime() {
  for (;;) {
    if (core_.Poll()) return true;
    // Nothing to wait for while a decompression waits for its next frame.
    if (!Coroutines::WithinCostTime() || !core_.WaitForWork(Coroutines::CostDeadline())) return false;
  }
}

}  // namespace qz
