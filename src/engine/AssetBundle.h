#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/AssetBundleFile.h"
#include "engine/Object.h"
#include "engine/YieldInstruction.h"

namespace engine {

class AssetBundle;
class WebRequest;

// An asynchronous asset load; asset() and allAssets() are valid once done.
class AssetBundleRequest final : public AsyncOperation {
 public:
  const std::shared_ptr<Object>& asset() const { return asset_; }
  const std::vector<std::shared_ptr<Object>>& allAssets() const { return allAssets_; }

 private:
  friend class AssetBundle;
  std::shared_ptr<Object> asset_;
  std::vector<std::shared_ptr<Object>> allAssets_;
};

// An asynchronous bundle load; assetBundle() is valid once done (null when
// the bundle could not be loaded).
class AssetBundleCreateRequest final : public AsyncOperation {
 public:
  const std::shared_ptr<AssetBundle>& assetBundle() const { return assetBundle_; }

 private:
  friend class AssetBundle;
  std::shared_ptr<AssetBundle> assetBundle_;
};

// A loaded engine asset bundle (the container of AssetBundleFile). Assets
// are decoded on first load and the same object is handed out afterwards
// until the bundle is unloaded. Main thread only. The asynchronous forms
// complete in a later frame.
class AssetBundle final : public Object {
 public:
  // Null (and an error in the log naming the file and the fault) when the
  // bundle cannot be read.
  static std::shared_ptr<AssetBundle> LoadFromFile(const std::filesystem::path& path);
  static std::shared_ptr<AssetBundle> LoadFromMemory(std::vector<std::uint8_t> bytes, std::string_view origin = "memory");
  // The bundle downloaded by a finished web request (its body); null when
  // the request failed or the body is not a bundle.
  static std::shared_ptr<AssetBundle> LoadFromWebRequest(const WebRequest& request);
  static std::shared_ptr<AssetBundleCreateRequest> LoadFromFileAsync(const std::filesystem::path& path);

  static std::vector<std::shared_ptr<AssetBundle>> GetAllLoadedAssetBundles();
  static void UnloadAllAssetBundles(bool unloadAllObjects);

  explicit AssetBundle(AssetBundleFile file);

  bool isLoaded() const { return file_.has_value(); }
  const std::vector<std::string>& dependencies() const;
  std::vector<std::string> GetAllAssetNames() const;
  // By full name or by key (file name without folder and extension).
  bool Contains(std::string_view name) const;

  // Null when the bundle has no such asset (or no longer is loaded); an asset
  // that cannot be decoded is logged and gives null too.
  std::shared_ptr<Object> LoadAsset(std::string_view name);
  template <class T>
  std::shared_ptr<T> LoadAsset(std::string_view name) {
    return std::dynamic_pointer_cast<T>(LoadAsset(name));
  }
  std::shared_ptr<AssetBundleRequest> LoadAssetAsync(std::string name);
  std::vector<std::shared_ptr<Object>> LoadAllAssets();
  std::shared_ptr<AssetBundleRequest> LoadAllAssetsAsync();

  // Releases the bundle's data. With unloadAllLoadedObjects the assets taken
  // from it are destroyed as well; otherwise they stay alive for their users.
  void Unload(bool unloadAllLoadedObjects);

  // Forgets the decoded assets that nobody outside the bundle holds; returns
  // how many were dropped (the unloading of unused assets).
  std::size_t DropUnusedAssets();
  std::size_t loadedAssetCount() const { return loaded_.size(); }

 protected:
  void OnDestroyed() override;

 private:
  std::shared_ptr<Object> Resolve(std::string_view name);

  std::optional<AssetBundleFile> file_;
  std::vector<std::string> dependencies_;
  std::map<std::string, std::shared_ptr<Object>, std::less<>> loaded_;  // by entry name
  std::set<std::string, std::less<>> decoding_;  // entries being decoded (cycles of references)
};

}  // namespace engine
