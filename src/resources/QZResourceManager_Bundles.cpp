// The package and asset-bundle list updates: size checks started by Lua and
// the two update tasks of the bulk load.
#include <map>
#include <optional>
#include <string>

#include "download/BundleContainer.h"
#include "download/DownloadLimits.h"
#include "download/RMSGlobal.h"
#include "download/RMSWebLoad.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "engine/SafePath.h"
#include "engine/WebRequest.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

using RM = QZResourceManager;

const std::string& kBasePackageList = RMSGlobal::BASEPACKAGE_LIST_FILE;
const std::string& kPatchDataList = RMSGlobal::PATCHDATA_LIST_FILE;
const std::string& kResourceList = RMSGlobal::RESOURCES_LIST_FILE;

// The local list of that name; none when the file is absent or unreadable.
std::optional<BundleContainer> ReadLocalList(const std::string& fileName) {
  const std::string text = RM::ReadText(fileName);
  if (text.empty()) return std::nullopt;
  try {
    return BundleContainer::FromJsonText(text, fileName);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
    return std::nullopt;
  }
}

// Where a fetched server list is put; none when it could not be read.
struct ServerList {
  std::optional<BundleContainer> list;
};

// The GET of a server list, not yet sent.
std::shared_ptr<engine::WebRequest> ListRequest(const std::string& address) {
  auto request = DownloadLimits::GetListing(address);
  engine::Debug::Log("Load " + address);
  return request;
}

// The list an ended request brought; a failure is logged and gives none.
std::optional<BundleContainer> ParseServerList(const std::string& address, engine::WebRequest& request) {
  if (request.result() != engine::WebRequest::Result::Success) {
    engine::Debug::LogError(address + " : " + request.error());
    return std::nullopt;
  }
  try {
    return BundleContainer::FromJsonText(request.text(), address);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(address + " : " + failure.what());
    return std::nullopt;
  }
}

// GETs a server list and parses it; a failure is logged and gives no list.
TaskBody FetchServerList(std::string address, std::shared_ptr<ServerList> into) {
  auto request = ListRequest(address);
  co_yield request->SendWebRequest();
  into->list = ParseServerList(address, *request);
}

// The base package list for a device without a versioned local list, the
// patch package list otherwise.
std::string ChoosePackageList(const std::optional<BundleContainer>& local) {
  if (!local || local->version.empty()) {
    engine::Debug::Log("Download Base Package");
    return RM::GetBasePackagePath(kBasePackageList);
  }
  engine::Debug::Log("Download Patch Package");
  return RM::GetPatchDataPath(kPatchDataList);
}

bool IsChanged(const BundleContainer& local, const BundleInfo& server) {
  const BundleInfo* mine = local.Find(server.name);
  return mine == nullptr || mine->crc != server.crc;
}

// Bundle names become file names: they must stay inside the data folder.
bool IsSafeBundleName(const std::string& key, const BundleInfo& info) {
  for (const std::string& name : {key, info.name}) {
    if (const std::string refused = engine::SafePath::Check(name + RMSGlobal::ZFP_FORMAT); !refused.empty()) {
      engine::Debug::LogError("Bundle name refused: " + refused);
      return false;
    }
  }
  return true;
}

TaskBody AddChangedSizes(BundleContainer local, BundleContainer server) {
  for (const auto& [name, info] : server.bundles) {
    if (!IsChanged(local, info)) continue;
    RM::currentDownloadSize += info.size32();
    co_yield nullptr;
  }
  RM::checkPackageDone = true;
}

TaskBody PackageSizeTask() {
  const auto local = ReadLocalList(kBasePackageList);
  auto server = std::make_shared<ServerList>();
  co_yield FetchServerList(ChoosePackageList(local), server);
  if (!server->list) co_return;
  co_yield AddChangedSizes(local.value_or(BundleContainer()), std::move(*server->list));
}

TaskBody ResourceSizeTask() {
  const auto local = ReadLocalList(kResourceList);
  auto server = std::make_shared<ServerList>();
  co_yield FetchServerList(RM::GetResourcePath(kResourceList), server);
  if (!server->list || server->list->bundles.empty()) {
    engine::Debug::LogError("Load Resources List Empty !!");
    RM::set_state(RM::EState::LoadCheckError);
    co_return;
  }
  co_yield AddChangedSizes(local.value_or(BundleContainer()), std::move(*server->list));
}

bool UpdatesBlocked() {
  return RM::state() == RM::EState::LoadDataError || RM::state() == RM::EState::SaveDataError;
}

// Records a finished bundle in the manager's local list and writes the list.
std::function<void(const BundleInfo&)> RecordInto(const std::string& listFile) {
  return [listFile](const BundleInfo& info) {
    RM* manager = RM::instance();
    manager->bundleContainer.bundles.insert_or_assign(info.name, info);
    RM::WriteText(listFile, manager->bundleContainer.ToJsonText());
  };
}

// The downloads of the changed bundles of a server list, started as many in
// a frame as its budget allows. Its members stay where they are: it is a
// task's local.
class ChangedDownloads {
 public:
  ChangedDownloads(BundleContainer server, bool isPackage, std::string listFile)
      : server_(std::move(server)), isPackage_(isPackage), listFile_(std::move(listFile)) {}
  ChangedDownloads(const ChangedDownloads&) = delete;
  ChangedDownloads& operator=(const ChangedDownloads&) = delete;

  // Starts at least one download, then more while the budget lasts; true
  // once every changed bundle's has started.
  bool StartWithinCostTime() {
    bool startedOne = false;
    while (next_ != server_.bundles.end()) {
      if (startedOne && !Coroutines::WithinCostTime()) return false;
      const auto& [name, info] = *next_++;
      if (!IsChanged(RM::instance()->bundleContainer, info) || !IsSafeBundleName(name, info)) continue;
      Start(info);
      startedOne = true;
    }
    return true;
  }

 private:
  void Start(const BundleInfo& info) const {
    const std::string extension = isPackage_ ? RMSGlobal::ZFP_FORMAT : RMSGlobal::RESOURCES_EXTENSION;
    const std::string address = isPackage_ ? RM::GetBasePackagePath(info.name + extension)
                                           : RM::GetResourcePath(info.name + extension);
    const auto temporary = engine::Application::persistentDataPath() / (info.name + RMSGlobal::ZFP_FORMAT);
    RM::webLoad()->Download(info, address, temporary, isPackage_, RecordInto(listFile_));
  }

  const BundleContainer server_;
  const bool isPackage_;
  const std::string listFile_;
  std::map<std::string, BundleInfo>::const_iterator next_ = server_.bundles.begin();
};

// The list written again at the end of an update.
void WriteFinalList(const std::string& listFile) {
  try {
    RM::WriteText(listFile, RM::instance()->bundleContainer.ToJsonText());
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
    RM::set_state(RM::GetErrorState(engine::FileError::Classify(failure)));
  }
}

}  // namespace

void QZResourceManager::CheckPackageSzie() {
  checkPackageDone = false;
  Coroutines::Start(PackageSizeTask());
}

void QZResourceManager::CheckResourceSzie() {
  checkPackageDone = false;
  Coroutines::Start(ResourceSizeTask());
}

TaskBody QZResourceManager::DownloadAllPackage() {
  engine::Debug::Log("Download All Package");
  if (UpdatesBlocked()) co_return;
  auto local = ReadLocalList(kBasePackageList);
  // The steps run in this body rather than nested ones, each of which would
  // cost a frame to enter and one to leave: the list's request, the batch
  // and its end go on in the same frame while the budget lasts.
  const std::string address = ChoosePackageList(local);
  auto request = ListRequest(address);
  if (!Coroutines::EndsWithinCostTime(*request->SendWebRequest())) co_yield request;
  std::optional<BundleContainer> server = ParseServerList(address, *request);
  if (!server || server->bundles.empty()) {
    engine::Debug::LogError("Load Package List Fail !!");
    set_state(EState::LoadCheckError);
    co_return;
  }
  instance()->bundleContainer = local.value_or(BundleContainer());
  ChangedDownloads changed(std::move(*server), true, kBasePackageList);
  while (!changed.StartWithinCostTime()) co_yield nullptr;
  while (!webLoad()->DoneWithinCostTime()) co_yield nullptr;
  WriteFinalList(kBasePackageList);
  co_yield engine::Resources::UnloadUnusedAssets();
  CollectGarbage();
}

TaskBody QZResourceManager::DownloadAllAsset() {
  engine::Debug::Log("DownloadAllAsset");
  if (UpdatesBlocked()) co_return;
  auto local = ReadLocalList(kResourceList);
  // In this body for the reason DownloadAllPackage gives.
  const std::string address = GetResourcePath(kResourceList);
  auto request = ListRequest(address);
  if (!Coroutines::EndsWithinCostTime(*request->SendWebRequest())) co_yield request;
  std::optional<BundleContainer> server = ParseServerList(address, *request);
  if (!server || server->bundles.empty()) {
    engine::Debug::LogError("Load Resources List Empty !!");
    set_state(EState::LoadCheckError);
    co_return;
  }
  instance()->bundleContainer = local.value_or(BundleContainer());
  const std::string serverVersion = server->version;
  ChangedDownloads changed(std::move(*server), false, kResourceList);
  while (!changed.StartWithinCostTime()) co_yield nullptr;
  while (!webLoad()->DoneWithinCostTime()) co_yield nullptr;
  instance()->bundleContainer.version = serverVersion;
  WriteFinalList(kResourceList);
  co_yield engine::Resources::UnloadUnusedAssets();
  CollectGarbage();
}

int QZResourceManager::downloadedSize() { return webLoad()->downloadedSize(); }
int QZResourceManager::totalDownloadSize() { return webLoad()->totalDownloadSize(); }
int QZResourceManager::decompressedCount() { return webLoad()->decompressedCount(); }
int QZResourceManager::totalDecompressCount() { return webLoad()->totalDecompressCount(); }
bool QZResourceManager::downloadDone() { return webLoad()->downloadDone(); }

}  // namespace qz
