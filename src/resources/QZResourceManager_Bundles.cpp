// The package and asset-bundle list updates: size checks started by Lua and
// the two update tasks of the bulk load.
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

// GETs a server list and parses it; a failure is logged and gives no list.
TaskBody FetchServerList(std::string address, std::shared_ptr<ServerList> into) {
  auto request = DownloadLimits::GetListing(address);
  engine::Debug::Log("Load " + address);
  co_yield request->SendWebRequest();
  if (request->result() != engine::WebRequest::Result::Success) {
    engine::Debug::LogError(address + " : " + request->error());
    co_return;
  }
  try {
    into->list = BundleContainer::FromJsonText(request->text(), address);
  } catch (const std::exception& failure) {
    engine::Debug::LogError(address + " : " + failure.what());
  }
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

// Starts one download per changed bundle, as many in a frame as its budget
// allows, then polls the web loader until the batch has ended.
TaskBody FetchChanged(BundleContainer server, bool isPackage, std::string listFile) {
  const std::shared_ptr<RMSWebLoad> loader = RM::webLoad();
  const std::string extension = isPackage ? RMSGlobal::ZFP_FORMAT : RMSGlobal::RESOURCES_EXTENSION;
  for (const auto& [name, info] : server.bundles) {
    if (!IsChanged(RM::instance()->bundleContainer, info) || !IsSafeBundleName(name, info)) continue;
    const std::string address = isPackage ? RM::GetBasePackagePath(info.name + extension)
                                          : RM::GetResourcePath(info.name + extension);
    const auto temporary = engine::Application::persistentDataPath() / (info.name + RMSGlobal::ZFP_FORMAT);
    loader->Download(info, address, temporary, isPackage, RecordInto(listFile));
    if (!Coroutines::WithinCostTime()) co_yield nullptr;
  }
  while (!loader->DoneWithinCostTime()) co_yield nullptr;
}

// The last steps of both updates: the list written again, unused engine
// assets unloaded, a full collection.
TaskBody FinishUpdate(std::string listFile) {
  try {
    RM::WriteText(listFile, RM::instance()->bundleContainer.ToJsonText());
  } catch (const std::exception& failure) {
    engine::Debug::LogError(failure.what());
    RM::set_state(RM::GetErrorState(engine::FileError::Classify(failure)));
  }
  co_yield engine::Resources::UnloadUnusedAssets();
  RM::CollectGarbage();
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
  auto server = std::make_shared<ServerList>();
  co_yield FetchServerList(ChoosePackageList(local), server);
  if (!server->list || server->list->bundles.empty()) {
    engine::Debug::LogError("Load Package List Fail !!");
    set_state(EState::LoadCheckError);
    co_return;
  }
  instance()->bundleContainer = local.value_or(BundleContainer());
  co_yield FetchChanged(std::move(*server->list), true, kBasePackageList);
  co_yield FinishUpdate(kBasePackageList);
}

TaskBody QZResourceManager::DownloadAllAsset() {
  engine::Debug::Log("DownloadAllAsset");
  if (UpdatesBlocked()) co_return;
  auto local = ReadLocalList(kResourceList);
  auto server = std::make_shared<ServerList>();
  co_yield FetchServerList(GetResourcePath(kResourceList), server);
  if (!server->list || server->list->bundles.empty()) {
    engine::Debug::LogError("Load Resources List Empty !!");
    set_state(EState::LoadCheckError);
    co_return;
  }
  instance()->bundleContainer = local.value_or(BundleContainer());
  const std::string serverVersion = server->list->version;
  co_yield FetchChanged(std::move(*server->list), false, kResourceList);
  instance()->bundleContainer.version = serverVersion;
  co_yield FinishUpdate(kResourceList);
}

int QZResourceManager::downloadedSize() { return webLoad()->downloadedSize(); }
int QZResourceManager::totalDownloadSize() { return webLoad()->totalDownloadSize(); }
int QZResourceManager::decompressedCount() { return webLoad()->decompressedCount(); }
int QZResourceManager::totalDecompressCount() { return webLoad()->totalDecompressCount(); }
bool QZResourceManager::downloadDone() { return webLoad()->downloadDone(); }

}  // namespace qz
