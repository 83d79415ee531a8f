#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/AssetBundleFile.h"
#include "engine/Object.h"
#include "engine/YieldInstruction.h"

namespace engine {

class AudioClip;
class Prefab;
class Sprite;
class TextAsset;
class Texture2D;
class DataAsset;

// The program's built-in resources: files below the read-only folder
// Application::builtinResourcesPath(), found by their path without extension
// ("FirstPack/R_Logo" is "FirstPack/R_Logo.png" or ".txt" ...). A file's
// extension gives its kind as in asset bundles (".png" texture, ".sprite",
// ".wav", ".prefab", ".asset", anything else text). A loaded resource is
// kept and handed out again until UnloadUnusedAssets finds nobody else
// holding it. Paths are confined to the folder. Main thread only.
class Resources {
 public:
  // Null when no resource has that path (or the path is refused, or the file
  // cannot be decoded, both logged). Of several files with the path the
  // first in name order is taken.
  static std::shared_ptr<Object> Load(std::string_view path);
  // Of the given type; a picture asked for as a Sprite gives a sprite of the
  // whole picture.
  template <class T>
  static std::shared_ptr<T> Load(std::string_view path) {
    if constexpr (std::is_same_v<T, Sprite>) {
      return LoadSprite(path);
    } else {
      return std::dynamic_pointer_cast<T>(LoadOfKinds(path, KindsFor<T>()));
    }
  }

  // Drops, in a later frame, every loaded asset (built-in or from a loaded
  // bundle) that nothing outside the engine's caches references any more.
  static std::shared_ptr<AsyncOperation> UnloadUnusedAssets();
  // The same at once; returns how many assets were dropped.
  static std::size_t UnloadUnusedAssetsNow();
  // Forgets every loaded built-in resource (the engine's reset).
  static void Clear();
  static std::size_t loadedCount();

 private:
  template <class T>
  static std::vector<AssetKind> KindsFor();
  static std::shared_ptr<Sprite> LoadSprite(std::string_view path);
  static std::shared_ptr<Object> LoadOfKinds(std::string_view path, const std::vector<AssetKind>& kinds);
};

template <class T>
std::vector<AssetKind> Resources::KindsFor() {
  if constexpr (std::is_same_v<T, Texture2D>) return {AssetKind::Texture};
  else if constexpr (std::is_same_v<T, Sprite>) return {AssetKind::Sprite, AssetKind::Texture};
  else if constexpr (std::is_same_v<T, AudioClip>) return {AssetKind::AudioClip};
  else if constexpr (std::is_same_v<T, TextAsset>) return {AssetKind::Text};
  else if constexpr (std::is_same_v<T, Prefab>) return {AssetKind::SceneTemplate};
  else if constexpr (std::is_same_v<T, DataAsset>) return {AssetKind::Data};
  else return {};
}

}  // namespace engine
