/*
 * Finds built-in resources by a path without extension, decodes them and caches the results for
 * the whole process. Load goes through LoadOfKinds, which checks the path, lists the matching
 * files and takes the first of a wanted kind; the decoder is given a callback into Load for other
 * paths. LoadSprite puts the sprites it makes from textures into the same cache. Entries stay
 * until Clear, or until an unload pass finds that nobody else holds them. The cache has no lock,
 * so calls must not overlap between threads.
 */
#include "engine/Resources.h"

#include <algorithm>
#include <map>

#include "engine/Application.h"
#include "engine/AssetBundle.h"
#include "engine/AssetBundleDecoder.h"
#include "engine/Coroutine.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Routine.h"
#include "engine/SafePath.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/WholeFile.h"

namespace engine {

namespace {

// Loaded built-in resources by their file's path below the folder.
std::map<std::string, std::shared_ptr<Object>>& Cache() {
  static std::map<std::string, std::shared_ptr<Object>> cache;
  return cache;
}

// The files whose name without extension is the path's last part, in name order.
std::vector<std::filesystem::path> Candidates(const std::filesystem::path& root, std::string_view path) {
  // The last part is compared with each file's stem: "ui/icon" matches ui/icon.png and
  // ui/icon.jpg, but not ui/icon.big.png, whose stem is icon.big.
  const std::filesystem::path wanted = SafePath::Join(root, path);
  std::vector<std::filesystem::path> found;
  std::error_code error;
  // A folder that cannot be opened sets the error and gives an empty range, so the result is an
  // empty list.
  for (const auto& entry : std::filesystem::directory_iterator(wanted.parent_path(), error))
    if (entry.is_regular_file(error) && entry.path().stem() == wanted.filename()) found.push_back(entry.path());
  // Directories are listed in no particular order; sorting makes the choice repeatable, with
  // icon.jpg before icon.png.
  std::sort(found.begin(), found.end());
  return found;
}

std::vector<std::uint8_t> ReadWhole(const std::filesystem::path& file) {
  std::error_code error;
  std::optional<std::vector<std::uint8_t>> bytes = WholeFile::TryRead(file, WholeFile::kNoLimit, error);
  if (!bytes) throw std::runtime_error("Cannot open built-in resource " + FileError::Describe(error.value(), file));
  return std::move(*bytes);
}

// The operation is taken by value so that the coroutine keeps it alive across the yield.
Routine UnloadNextFrame(std::shared_ptr<AsyncOperation> operation) {
  co_yield nullptr;
  Resources::UnloadUnusedAssetsNow();
  operation->Complete();
}

}  // namespace

std::shared_ptr<Object> Resources::Load(std::string_view path) { return LoadOfKinds(path, {}); }

std::shared_ptr<Object> Resources::LoadOfKinds(std::string_view path, const std::vector<AssetKind>& kinds) {
  if (const std::string refused = SafePath::Check(path); !refused.empty()) {
    Debug::LogError("Built-in resource path refused: " + refused);
    return nullptr;
  }
  const std::filesystem::path root = Application::builtinResourcesPath();
  for (const std::filesystem::path& file : Candidates(root, path)) {
    const AssetKind kind = AssetBundleFile::KindOfFileName(file.filename().string());
    // An empty list accepts every kind. A file of another kind is passed over, so it cannot hide a
    // wanted one with the same stem.
    if (!kinds.empty() && std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    // The key keeps the extension, so files that differ only in extension have separate entries.
    const std::string key = std::filesystem::relative(file, root).generic_string();
    if (auto cached = Cache().find(key); cached != Cache().end()) return cached->second;
    try {
      auto asset = AssetBundleDecoder::Decode(key, kind, ReadWhole(file),
                                              [](std::string_view other) { return Resources::Load(other); });
      // Stored only after decoding succeeds, so a failed file is tried again on the next Load.
      Cache().emplace(key, asset);
      return asset;
    } catch (const std::exception& failure) {
      Debug::LogError("Cannot load built-in resource " + key + ": " + failure.what());
      return nullptr;
    }
  }
  return nullptr;
}

std::shared_ptr<Sprite> Resources::LoadSprite(std::string_view path) {
  auto asset = LoadOfKinds(path, KindsFor<Sprite>());
  if (auto sprite = std::dynamic_pointer_cast<Sprite>(asset)) return sprite;
  auto texture = std::dynamic_pointer_cast<Texture2D>(asset);
  if (!texture) return nullptr;
  // The suffix keeps the sprite apart from its texture: "ui/icon" gives "ui/icon#sprite", while
  // the texture is under its file name, such as "ui/icon.png".
  const std::string key = std::string(path) + "#sprite";
  if (auto cached = Cache().find(key); cached != Cache().end()) return std::dynamic_pointer_cast<Sprite>(cached->second);
  auto sprite = Sprite::Create(
      texture, Rect{0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())});
  sprite->set_name(texture->name());
  Cache().emplace(key, sprite);
  return sprite;
}

std::shared_ptr<AsyncOperation> Resources::UnloadUnusedAssets() {
  auto operation = std::make_shared<AsyncOperation>();
  RoutineRunner::Instance().Start(nullptr, UnloadNextFrame(operation));
  return operation;
}

std::size_t Resources::UnloadUnusedAssetsNow() {
  // Dropping one asset can leave another unreferenced (a sprite's texture),
  // so repeat until a pass drops nothing.
  std::size_t total = 0;
  for (;;) {
    // A count of 1 means that the cache is the only owner. Weak references do not count, so an
    // asset held only through a Ref is dropped.
    std::size_t dropped = std::erase_if(Cache(), [](const auto& entry) { return entry.second.use_count() == 1; });
    for (const auto& bundle : AssetBundle::GetAllLoadedAssetBundles()) dropped += bundle->DropUnusedAssets();
    if (dropped == 0) return total;
    // If a texture is visited before the only sprite using it, the first pass drops the sprite,
    // the second the texture and the third nothing, so the total is 2.
    total += dropped;
  }
}

// Assets held elsewhere live on, but a later Load decodes a new copy beside them.
void Resources::Clear() { Cache().clear(); }

std::size_t Resources::loadedCount() { return Cache().size(); }

}  // namespace engine
