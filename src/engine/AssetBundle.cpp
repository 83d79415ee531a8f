/*
 * Opens asset bundles from a file, memory or a finished web request and turns their entries into
 * engine objects on demand. Successful loads pass through Register, which lists the bundle in a
 * process-wide registry that Resolve searches when an asset refers to something in another bundle.
 * LoadAsset answers from the cache or hands the entry's bytes to the decoder, whose resolver can
 * lead back into LoadAsset. The asynchronous forms run the same synchronous work in a later frame.
 * After Unload the bundle object remains, but it has no entries left to load.
 */
#include "engine/AssetBundle.h"

#include <algorithm>
#include <functional>

#include "engine/AssetBundleDecoder.h"
#include "engine/Coroutine.h"
#include "engine/Debug.h"
#include "engine/Routine.h"
#include "engine/WebRequest.h"

namespace engine {

namespace {

// The entries are weak, so being listed does not keep a bundle alive; Register sweeps out the
// expired ones before adding another.
std::vector<std::weak_ptr<AssetBundle>>& LoadedBundles() {
  static std::vector<std::weak_ptr<AssetBundle>> bundles;
  return bundles;
}

std::shared_ptr<AssetBundle> Register(std::shared_ptr<AssetBundle> bundle) {
  auto& bundles = LoadedBundles();
  std::erase_if(bundles, [](const std::weak_ptr<AssetBundle>& entry) { return entry.expired(); });
  bundles.push_back(bundle);
  return bundle;
}

// Runs work in the next frame, then completes the operation.
Routine CompleteNextFrame(std::shared_ptr<AsyncOperation> operation, std::function<void()> work) {
  co_yield nullptr;
  work();
  // Completion follows the work, so whoever sees the operation done finds its results already
  // stored.
  operation->Complete();
}

void StartLater(const std::shared_ptr<AsyncOperation>& operation, std::function<void()> work) {
  RoutineRunner::Instance().Start(nullptr, CompleteNextFrame(operation, std::move(work)));
}

}  // namespace

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::filesystem::path& path) {
  try {
    return Register(std::make_shared<AssetBundle>(AssetBundleFile::ReadFile(path)));
  } catch (const std::exception& failure) {
    Debug::LogError(failure.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromMemory(std::vector<std::uint8_t> bytes, std::string_view origin) {
  try {
    return Register(std::make_shared<AssetBundle>(AssetBundleFile::Parse(std::move(bytes), origin)));
  } catch (const std::exception& failure) {
    Debug::LogError(failure.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromWebRequest(const WebRequest& request) {
  // Completion is tested first, so the result and the error text are read only from a finished
  // request.
  if (!request.isDone() || request.result() != WebRequest::Result::Success) {
    Debug::LogError("No asset bundle from " + request.url() + ": " +
                    (request.isDone() ? request.error() : std::string("the request has not finished")));
    return nullptr;
  }
  return LoadFromMemory(request.data(), request.url());
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::filesystem::path& path) {
  auto request = std::make_shared<AssetBundleCreateRequest>();
  // The lambda shares ownership of the request, so it lasts until the load has run even if the
  // caller drops it, and it copies the path because the reference may be gone by then.
  StartLater(request, [request, path] { request->assetBundle_ = LoadFromFile(path); });
  return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
  std::vector<std::shared_ptr<AssetBundle>> bundles;
  // A bundle can be unloaded while someone still holds it, so a live pointer alone is not enough
  // to count as loaded.
  for (const auto& entry : LoadedBundles())
    if (auto bundle = entry.lock(); bundle && bundle->isLoaded()) bundles.push_back(std::move(bundle));
  return bundles;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllObjects) {
  // The snapshot holds strong pointers, so no bundle in it can disappear while the loop runs.
  for (const auto& bundle : GetAllLoadedAssetBundles()) bundle->Unload(unloadAllObjects);
}

// The base class reads the bundle name before the file is moved into its member. The dependencies
// are copied out so that they stay readable after Unload.
AssetBundle::AssetBundle(AssetBundleFile file) : Object(file.bundleName), file_(std::move(file)) {
  dependencies_ = file_->dependencies;
}

const std::vector<std::string>& AssetBundle::dependencies() const { return dependencies_; }

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
  std::vector<std::string> names;
  if (!file_) return names;
  for (const auto& entry : file_->entries) names.push_back(entry.name);
  return names;
}

bool AssetBundle::Contains(std::string_view name) const { return file_ && file_->Find(name) != nullptr; }

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view name) {
  if (!file_) {
    Debug::LogError("Asset bundle " + this->name() + " is unloaded; cannot load " + std::string(name));
    return nullptr;
  }
  const AssetBundleFile::Entry* entry = file_->Find(name);
  if (!entry) return nullptr;
  // The cache is keyed by the full entry name, not by the name asked for, so "ui/icon.png" and
  // "icon" give the same object when both find that entry.
  if (auto loaded = loaded_.find(entry->name); loaded != loaded_.end()) return loaded->second;
  // Meeting an entry whose decoding is still under way means a cycle of references: if A needs B
  // and B needs A, the inner request for A ends here with null instead of recursing without end.
  if (decoding_.contains(entry->name)) {
    Debug::LogError("Asset " + entry->name + " of bundle " + this->name() + " refers to itself");
    return nullptr;
  }
  decoding_.insert(entry->name);
  // The destructor clears the mark on every way out, including an exception; a mark left behind
  // would make the next load of this asset look like a cycle.
  struct DecodingMark {
    std::set<std::string, std::less<>>& set;
    const std::string& name;
    ~DecodingMark() { set.erase(name); }
  } mark{decoding_, entry->name};
  try {
    auto asset = AssetBundleDecoder::Decode(entry->name, entry->kind, file_->Data(*entry),
                                            [this](std::string_view other) { return Resolve(other); });
    // Only a decoding that did not throw is cached, so a failed asset is tried again at the next
    // request.
    loaded_.emplace(entry->name, asset);
    return asset;
  } catch (const std::exception& failure) {
    Debug::LogError("Cannot load asset " + entry->name + " from bundle " + this->name() + ": " + failure.what());
    return nullptr;
  }
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string name) {
  auto request = std::make_shared<AssetBundleRequest>();
  // The weak pointer lets the bundle go away while the load is pending; the request then completes
  // with no asset. The bundle must be owned by a shared pointer, or shared_from_this throws.
  std::weak_ptr<AssetBundle> self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  StartLater(request, [request, self, name] {
    if (auto bundle = self.lock()) {
      request->asset_ = bundle->LoadAsset(name);
      if (request->asset_) request->allAssets_ = {request->asset_};
    }
  });
  return request;
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets() {
  std::vector<std::shared_ptr<Object>> assets;
  if (!file_) return assets;
  // Assets that fail to load are left out, so the result can be shorter than the list of names.
  for (const std::string& name : GetAllAssetNames())
    if (auto asset = LoadAsset(name)) assets.push_back(std::move(asset));
  return assets;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
  auto request = std::make_shared<AssetBundleRequest>();
  std::weak_ptr<AssetBundle> self = std::static_pointer_cast<AssetBundle>(shared_from_this());
  StartLater(request, [request, self] {
    if (auto bundle = self.lock()) {
      request->allAssets_ = bundle->LoadAllAssets();
      if (!request->allAssets_.empty()) request->asset_ = request->allAssets_.front();
    }
  });
  return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
  // Destruction has to precede the clear, because the map's pointers are what lead to the objects.
  // A second call finds the map empty and does nothing more.
  if (unloadAllLoadedObjects)
    for (const auto& [name, asset] : loaded_) Object::DestroyImmediate(asset.get());
  loaded_.clear();
  file_.reset();
}

std::size_t AssetBundle::DropUnusedAssets() {
  // A count of one means that the cache is the sole owner. An asset held by another cached asset
  // counts as used until that one is dropped.
  return std::erase_if(loaded_, [](const auto& entry) { return entry.second.use_count() == 1; });
}

void AssetBundle::OnDestroyed() { Unload(false); }

// This bundle takes precedence, then the other loaded ones in the order they were registered. If
// the bundle contains the name but cannot decode it, the others are not tried.
std::shared_ptr<Object> AssetBundle::Resolve(std::string_view name) {
  if (Contains(name)) return LoadAsset(name);
  for (const auto& other : GetAllLoadedAssetBundles())
    if (other.get() != this && other->Contains(name)) return other->LoadAsset(name);
  return nullptr;
}

}  // namespace engine
