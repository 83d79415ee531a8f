// Asset loading: the asset index, the queued loader served once per frame,
// the immediate loader, the release of bundles by lock name, the data and
// audio callbacks and the bulk load.
#include <algorithm>
#include <stdexcept>

#include "compression/MemoryStream.h"
#include "download/DownloadLimits.h"
#include "download/RMSGlobal.h"
#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/AudioClip.h"
#include "engine/Debug.h"
#include "engine/Resources.h"
#include "engine/SafePath.h"
#include "engine/Sprite.h"
#include "engine/TextAsset.h"
#include "engine/Texture2D.h"
#include "engine/WebRequest.h"
#include "engine/WholeFile.h"
#include "resources/BinaryReader.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

using RM = QZResourceManager;

// ResourcesLoad puts this before the name, so "hero" is looked up as "FirstPack/R_hero". The typed
// loaders for sprites, textures and audio clips don't add it and take the path as given.
const std::string kBuiltinPrefix = "FirstPack/R_";

// "Load \"name\" Fail !! Callback Exception : why" for a failing handler.
void CallGuarded(const QZResourceLoadCallback& callback, const std::string& assetName,
                 const std::shared_ptr<engine::Object>& asset, const AssetArgs& args) {
  // One failing handler must not stop the others: Deliver calls its handlers in a loop, and an
  // exception let through here would skip the rest of them and leave Update in the middle of its
  // queue.
  try {
    callback(assetName, asset, args);
  } catch (const std::exception& failure) {
    engine::Debug::LogError("Load \"" + assetName + "\" Fail !! Callback Exception : " + failure.what());
  }
}

// Without an asset only the handlers that asked to hear of it are called.
void Deliver(const AssetRequestInfo& entry, const std::string& assetName, const std::shared_ptr<engine::Object>& asset) {
  // Handlers run in the order in which they were queued. An entry without a function is allowed,
  // for a caller that wants the load but no answer.
  for (const AssetRequestHandler& handler : entry.handlers) {
    if (!handler.handler) continue;
    if (asset || handler.whenMissing == WhenAssetMissing::CallWithNone)
      CallGuarded(handler.handler, assetName, asset, handler.args);
  }
}

// The bundle that holds the name: by asset key, else by bundle name.
std::optional<BundleInfo> FindBundle(const RM& manager, const std::string& assetName) {
  // An asset key wins over a bundle of the same name. The second lookup is what resolves
  // dependencies, which are given as bundle names. The result is a copy, so a task can keep it
  // across frames even if the index is rebuilt meanwhile.
  if (auto found = manager.assets.find(assetName); found != manager.assets.end()) return found->second;
  if (const BundleInfo* bundle = manager.bundleContainer.Find(assetName)) return *bundle;
  return std::nullopt;
}

// The bytes move into a stream that the reader owns, so the reader does not depend on the buffer
// or asset they came from.
std::shared_ptr<BinaryReader> ReaderOver(std::vector<std::uint8_t> bytes, const std::string& origin) {
  return std::make_shared<BinaryReader>(std::make_unique<MemoryStream>(std::move(bytes)), origin);
}

// The data callback: the asset's bytes as a reader for the Lua function.
QZResourceLoadCallback DataDelivery(RM::DataCallback luaFunction) {
  return [luaFunction](const std::string& assetName, std::shared_ptr<engine::Object> asset, const AssetArgs&) {
    auto text = std::dynamic_pointer_cast<engine::TextAsset>(asset);
    // An absent asset, or one that is not a TextAsset, ends here without calling the function.
    if (!text || !luaFunction) return;
    auto reader = ReaderOver(std::vector<std::uint8_t>(text->bytes().begin(), text->bytes().end()), assetName);
    engine::Debug::Log("Read Data " + assetName + " Start !!");
    // The exception is caught here so that the Close below is reached on failure too. The reader
    // is closed as soon as the function returns, so a script has to read what it needs inside the
    // call.
    try {
      luaFunction(reader);
    } catch (const std::exception& failure) {
      engine::Debug::LogError("Read Data " + assetName + " Fail !! " + failure.what());
    }
    reader->Close();
  };
}

// Calls the function only for a real AudioClip. It has no try block of its own, because both
// loaders run it through CallGuarded.
QZResourceLoadCallback AudioDelivery(RM::AudioCallback luaFunction) {
  return [luaFunction](const std::string&, std::shared_ptr<engine::Object> asset, const AssetArgs&) {
    auto clip = std::dynamic_pointer_cast<engine::AudioClip>(asset);
    if (clip && luaFunction) luaFunction(clip);
  };
}

// Queues a request for Update to serve. Requests for one name share an entry, so the asset is
// loaded once; a handler added while that load is running is still called, since the list is read
// only at delivery. An empty name is ignored and its callback never called.
void LoadAsset(const std::string& assetName, const std::string& lockName, QZResourceLoadCallback callback,
               AssetArgs args, WhenAssetMissing whenMissing = WhenAssetMissing::DropHandler) {
  if (assetName.empty()) return;
  auto entry = RM::instance()->assetRequests.FindOrAdd(assetName, lockName);
  entry->handlers.push_back({std::move(callback), std::move(args), whenMissing});
}

// Bundles whose dependencies are being loaded, outermost first: a list that
// names a cycle of dependencies is refused instead of recursing for ever.
using DependencyChain = std::vector<std::string>;

// Example: A needs B and B needs A. Loading A gives the chain [A], then [A, B]; the dependency A
// is found in it and skipped, while the rest of the load goes on.
bool JoinsACycle(const DependencyChain& chain, const std::string& bundleName) {
  if (std::find(chain.begin(), chain.end(), bundleName) == chain.end()) return false;
  engine::Debug::LogError("Bundle " + bundleName + " depends on itself through its dependencies; cycle not followed");
  return true;
}

// Step 4 of the asset task: obtains the bundle of the entry, once.
TaskBody LoadBundle(std::shared_ptr<AssetRequestInfo> bundleEntry, std::string assetName, std::string bundleName,
                    bool dependenciesLoad) {
  // Another asset's task is already fetching this bundle, so this one waits a frame at a time
  // instead of sending a second request.
  if (bundleEntry->state == ELoadState::Loading) {
    while (bundleEntry->state != ELoadState::Loaded) co_yield nullptr;
    co_return;
  }
  // Only a New entry is fetched. One that failed earlier is not tried again while its entry
  // exists.
  if (bundleEntry->state != ELoadState::New) co_return;
  bundleEntry->state = ELoadState::Loading;
  const std::string address = RM::instance()->GetAssetUrl(bundleName);
  auto request = engine::WebRequest::Get(address);
  request->set_maxBodyBytes(DownloadLimits::Current().maxRequestBytes);
  engine::Debug::Log("Load \"" + assetName + "\" From " + address);
  co_yield request->SendWebRequest();
  // Loaded means that the attempt has ended, not that it succeeded. It is set before the result is
  // examined so that waiting tasks are let go after a failure as well; they must check
  // assetBundle.
  bundleEntry->state = ELoadState::Loaded;
  auto bundle = request->result() == engine::WebRequest::Result::Success
                    ? engine::AssetBundle::LoadFromWebRequest(*request)
                    : nullptr;
  if (!bundle) {
    const std::string why = request->error().empty() ? "not an asset bundle" : request->error();
    engine::Debug::LogError("Load \"" + assetName + "\" Fail !! UnityWebRequest Error : " + why);
    co_return;
  }
  bundleEntry->assetBundle = bundle;
  // Nobody names a single asset of a dependency, so all of its assets are loaded for the bundle
  // that refers to them.
  if (dependenciesLoad) co_yield bundle->LoadAllAssetsAsync();
}

// Runs in two modes. For a queued asset it loads the dependencies, the bundle and then the asset,
// and reports through the state of the request entry. With dependenciesLoad set, the name is that
// of a bundle and the task stops once that bundle is in.
TaskBody DoLoadAsset(std::string assetName, std::string lockName, bool dependenciesLoad, DependencyChain chain = {}) {
  const auto bundleInfo = FindBundle(*RM::instance(), assetName);
  if (!bundleInfo) {
    // Update answers NotFound by trying the built-in resources.
    if (auto entry = RM::instance()->assetRequests.Find(assetName)) entry->state = ELoadState::NotFound;
    co_return;
  }
  co_yield nullptr;
  const std::string bundleName = bundleInfo->name;
  chain.push_back(bundleName);
  for (const std::string& dependency : bundleInfo->dependencies) {
    // A bundle's own entry is added only after its dependencies are done, so Contains cannot
    // reveal a cycle; the chain does that. Each nested task gets its own copy of the chain, so two
    // bundles that share a dependency are not mistaken for a cycle.
    if (RM::instance()->bundleRequests.Contains(dependency) || JoinsACycle(chain, dependency)) continue;
    co_yield DoLoadAsset(dependency, lockName, true, chain);
  }

  auto bundleEntry = RM::instance()->bundleRequests.FindOrAdd(bundleName, lockName);
  co_yield LoadBundle(bundleEntry, assetName, bundleName, dependenciesLoad);
  if (dependenciesLoad) co_return;

  auto entry = RM::instance()->assetRequests.Find(assetName);
  if (!bundleEntry->assetBundle) {
    // The bundle could not be obtained: the handlers are dropped uncalled
    // (those that asked are called with no asset).
    if (entry) entry->state = ELoadState::Loaded;
    co_return;
  }
  auto loading = bundleEntry->assetBundle->LoadAssetAsync(assetName);
  co_yield loading;
  // The entry is looked up again because frames have passed since the last lookup and it may be
  // gone.
  entry = RM::instance()->assetRequests.Find(assetName);
  if (!entry) co_return;
  if (loading->asset()) {
    entry->resource = loading->asset();
    entry->state = ELoadState::Loaded;
  } else {
    entry->state = ELoadState::NotFound;  // the built-in resources are tried
  }
}

// A bundle whose lock name is empty or asked for goes, keeping the assets
// already taken from it.
void ReleaseBundles(RM& manager) {
  for (const std::string& name : manager.bundleRequests.Names()) {
    auto entry = manager.bundleRequests.Find(name);
    if (!entry->lockName.empty() && !manager.unloadRequests.contains(entry->lockName)) continue;
    if (entry->assetBundle) entry->assetBundle->Unload(false);
    manager.bundleRequests.Remove(name);
  }
  manager.unloadRequests.clear();
}

// Maps each asset key to its bundle. Folder and extension are not part of the key, so "a/icon.png"
// and "b/icon.prefab" both become "icon"; the first one met stays and the later one is logged.
void BuildAssetIndex(RM& manager) {
  manager.assets.clear();
  for (const auto& [name, bundle] : manager.bundleContainer.bundles) {
    for (const std::string& path : bundle.assets) {
      const std::string key = RM::AssetKeyOf(path);
      if (!manager.assets.try_emplace(key, bundle).second)
        engine::Debug::LogError("Asset Duplicate !! " + path + key);
    }
  }
}

bool IsFatal(RM::EState state) {
  return state == RM::EState::LoadCheckError || state == RM::EState::LoadDataError ||
         state == RM::EState::DepressError || state == RM::EState::SaveDataError;
}

TaskBody DoLoadAllAssets() {
  // The flag stays set after a successful load, so a later call comes here too and returns at once
  // because loaded is true.
  if (RM::loading) {
    // Another bulk load runs: wait for its end or for an error.
    for (;;) {
      if (RM::loaded) co_return;
      if (RM::state() != RM::EState::Normal) {
        // Both flags are cleared so that a later call can start a new bulk load.
        RM::loading = false;
        RM::loaded = false;
        co_return;
      }
      co_yield nullptr;
    }
  }
  engine::Debug::Log("DoLoadAllAssets");
  RM::loading = true;
  RM::instance()->bundleContainer.Clear();
  co_yield RM::instance()->DownloadAllPackage();
  // Runs second because it replaces bundleContainer with the resource list, which is the one the
  // index below is built from. A package list that could not be read does not prevent this step;
  // fatal states are judged after both.
  co_yield RM::instance()->DownloadAllAsset();
  RM& manager = *RM::instance();
  BuildAssetIndex(manager);
  if (IsFatal(RM::state())) {
    RM::set_state(RM::state());  // shows its fatal message
    co_return;
  }
  RM::loaded = true;
}

}  // namespace

// Takes the file name without folder and last extension: "ui/icon.big.png" gives "icon.big". A
// name with no dot, or with its only dot in front, gives an empty key. A slash at position 0 is
// not cut off, so "/a.png" gives "/a".
std::string QZResourceManager::AssetKeyOf(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string_view name = (slash == std::string_view::npos || slash == 0) ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot == 0) return std::string();
  return std::string(name.substr(0, dot));
}

std::shared_ptr<engine::Object> QZResourceManager::ResourcesLoad(const std::string& path) {
  const std::string name = kBuiltinPrefix + path;
  engine::Debug::Log("ResourcesLoad name : " + name);
  return engine::Resources::Load(name);
}

std::shared_ptr<engine::Sprite> QZResourceManager::ResourcesLoadSprite(const std::string& path) {
  return engine::Resources::Load<engine::Sprite>(path);
}

std::shared_ptr<engine::Texture2D> QZResourceManager::ResourcesLoadTexture2D(const std::string& path) {
  return engine::Resources::Load<engine::Texture2D>(path);
}

std::shared_ptr<engine::AudioClip> QZResourceManager::ResourceLoadAudioClip(const std::string& path) {
  return engine::Resources::Load<engine::AudioClip>(path);
}

void QZResourceManager::Load(const std::string& assetName, const std::string& lockName,
                             QZResourceLoadCallback callback, AssetArgs args, WhenAssetMissing whenMissing) {
  LoadAsset(assetName, lockName, std::move(callback), std::move(args), whenMissing);
}

void QZResourceManager::LoadData(const std::string& assetName, const std::string& lockName, DataCallback luaFunction) {
  LoadAsset(assetName, lockName, DataDelivery(std::move(luaFunction)), {});
}

// Has no lock name, so the bundle goes as soon as the queue is empty; the clip already taken from
// it stays.
void QZResourceManager::LoadAudio(const std::string& assetName, AudioCallback luaFunction) {
  LoadAsset(assetName, "", AudioDelivery(std::move(luaFunction)), {});
}

void QZResourceManager::LoadLocalAsset(const std::string& assetName, const std::string& lockName,
                                       QZResourceLoadCallback callback, AssetArgs args) {
  if (assetName.empty()) return;
  instance()->LoadLocalResource(assetName, lockName, std::move(callback), std::move(args));
}

void QZResourceManager::LoadLocalData(const std::string& assetName, const std::string& lockName,
                                      DataCallback luaFunction) {
  if (assetName.empty()) return;
  instance()->LoadLocalResource(assetName, lockName, DataDelivery(std::move(luaFunction)), {});
}

// Loads within the call, from bundle files already in the data folder, and downloads nothing.
// Dependencies are loaded first by recursion, without a callback.
void QZResourceManager::LoadLocalResource(const std::string& assetName, const std::string& lockName,
                                          QZResourceLoadCallback callback, AssetArgs args) {
  if (assetName.empty()) return;
  const auto bundleInfo = FindBundle(*this, assetName);
  if (!bundleInfo) {
    auto asset = ResourcesLoad(assetName);
    if (!asset) {
      engine::Debug::LogError("LoadLocalResource " + assetName + " not exist !! ");
      // The callback is not called on this path, nor when the bundle file is refused or absent.
      return;
    }
    if (callback) CallGuarded(callback, assetName, asset, args);
    return;
  }
  std::filesystem::path bundlePath;
  try {
    bundlePath = engine::SafePath::Join(engine::Application::persistentDataPath(),
                                        bundleInfo->name + RMSGlobal::RESOURCES_EXTENSION);
  } catch (const engine::UnsafePathError& refused) {
    engine::Debug::LogError("StreamLoadData Data \"" + assetName + "\" Fail !! Asset Error : " + refused.what());
    return;
  }
  if (!std::filesystem::exists(bundlePath)) {
    engine::Debug::LogError("StreamLoadData Data \"" + assetName + "\" Fail !! Asset Error : " + bundlePath.string());
    return;
  }
  engine::Debug::Log("Load \"" + bundlePath.string() + "\" ");
  static DependencyChain chain;  // main thread only; the immediate loads in progress
  // Pushed before the recursion and popped after it, so nested calls see exactly the bundles above
  // them.
  chain.push_back(bundleInfo->name);
  for (const std::string& dependency : bundleInfo->dependencies)
    if (!bundleRequests.Contains(dependency) && !JoinsACycle(chain, dependency))
      LoadLocalResource(dependency, lockName, nullptr, {});
  chain.pop_back();

  auto bundleEntry = bundleRequests.FindOrAdd(bundleInfo->name, lockName);
  // A bundle that the entry already holds is used again rather than opened twice.
  if (!bundleEntry->assetBundle) bundleEntry->assetBundle = engine::AssetBundle::LoadFromFile(bundlePath);
  std::shared_ptr<engine::Object> asset;
  if (bundleEntry->assetBundle) asset = bundleEntry->assetBundle->LoadAsset(assetName);
  bundleEntry->resource = asset;
  bundleEntry->state = ELoadState::Loaded;
  // Unlike the built-in path above, this calls the callback even when the asset is null, so it
  // must check.
  if (callback) CallGuarded(callback, assetName, asset, args);
}

// Only notes the name. The bundles go in a later Update, once no asset request is left.
void QZResourceManager::Unload(const std::string& lockName) { instance()->unloadRequests.insert(lockName); }

// Reads a whole file of the data folder, its name used as given. A refused path or unreadable file
// throws to the caller; only exceptions from the callback are logged.
void QZResourceManager::LoadResourcePackedData(const std::string& assetName, DataCallback callback) {
  const auto path = engine::SafePath::Join(engine::Application::persistentDataPath(), assetName);
  if (!callback) return;
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(path, engine::WholeFile::kNoLimit, error);
  if (!bytes) throw std::runtime_error("FileStream Read " + path.string() + " Fail !! cannot open the file");
  auto reader = ReaderOver(std::move(*bytes), path.string());
  engine::Debug::Log("FileStream Read " + path.string() + " !!");
  try {
    callback(reader);
  } catch (const std::exception& failure) {
    engine::Debug::LogError("FileStream Read " + path.string() + " Fail !! " + failure.what());
  }
  reader->Close();
}

void QZResourceManager::LoadAllAssets() { Coroutines::Start(DoLoadAllAssets()); }

void QZResourceManager::Update() {
  if (!assetRequests.empty()) {
    for (const std::string& name : assetRequests.Names()) {
      auto entry = assetRequests.Find(name);
      if (!entry) continue;
      switch (entry->state) {
        case ELoadState::New:
          // Set before the task starts, so that a NotFound set by its first step is not
          // overwritten.
          entry->state = ELoadState::Loading;
          Coroutines::Start(DoLoadAsset(name, entry->lockName, false));
          break;
        case ELoadState::Loading:
          break;
        case ELoadState::Loaded:
          // Removed before delivery, so a handler that asks for the same name again gets a new
          // entry instead of adding to the list being walked.
          assetRequests.Remove(name);
          Deliver(*entry, name, entry->resource);
          break;
        case ELoadState::NotFound: {
          assetRequests.Remove(name);
          auto asset = ResourcesLoad(name);
          if (!asset) engine::Debug::LogError("Load \"" + name + "\" Fail !! Asset Not Found In Bundle.");
          Deliver(*entry, name, asset);
          break;
        }
      }
    }
  }
  // Waiting for an empty queue keeps bundles from being unloaded under a load that still needs
  // them.
  if (assetRequests.empty() && !bundleRequests.empty()) ReleaseBundles(*this);
}

}  // namespace qz
