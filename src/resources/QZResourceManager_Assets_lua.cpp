// The asset loading and bundle list members of QZResourceManager for Lua, and
// the reader that the data callbacks hand to scripts. The class's own
// registration adds them with AddAssetBundleBindings(registry, builder).
#include <optional>
#include <string>

#include "engine/AudioClip.h"
#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "lua/binding/Binding.h"
#include "resources/BinaryReader.h"
#include "resources/QZResourceManager.h"
#include "resources/ResourceBindings.h"

namespace qz {
namespace {

using RM = QZResourceManager;
using OptionalText = std::optional<std::string>;
using OptionalCallback = std::optional<QZResourceLoadCallback>;

// A missing lock name becomes the empty one, and a bundle with an empty lock name is released as
// soon as no asset request is left.
std::string LockNameOf(const OptionalText& lockName) { return lockName.value_or(""); }
// A missing callback becomes an empty function, which the loaders test for and skip; the asset is
// still loaded.
QZResourceLoadCallback CallbackOf(OptionalCallback callback) { return callback ? std::move(*callback) : nullptr; }

void RegisterBinaryReader(BindingRegistry& registry) {
  // The type may be registered already, so a repeated call leaves the existing registration alone.
  if (registry.Find(typeid(BinaryReader))) return;
  registry.Class<BinaryReader>("BinaryReader")
      .Method("ReadBoolean", &BinaryReader::ReadBoolean)
      .Method("ReadByte", &BinaryReader::ReadByte)
      .Method("ReadInt16", &BinaryReader::ReadInt16)
      .Method("ReadUInt16", &BinaryReader::ReadUInt16)
      .Method("ReadInt32", &BinaryReader::ReadInt32)
      .Method("ReadUInt32", &BinaryReader::ReadUInt32)
      .Method("ReadInt64", &BinaryReader::ReadInt64)
      .Method("ReadSingle", &BinaryReader::ReadSingle)
      .Method("ReadDouble", &BinaryReader::ReadDouble)
      .Method("ReadBytes", &BinaryReader::ReadBytes)
      .Method("ReadString", &BinaryReader::ReadString)
      .Method("Seek", &BinaryReader::Seek)
      .Method("Close", &BinaryReader::Close)
      .Property("length", &BinaryReader::length)
      .Property("position", &BinaryReader::position);
}

}  // namespace

// Adds thin wrappers that turn optional script arguments into the plain ones the C++ members take.
// Load and LoadLocalAsset are each bound in two forms, with and without the extra arguments.
void AddAssetBundleBindings(BindingRegistry& registry, ClassBuilder<QZResourceManager>& builder) {
  // Scripts receive a BinaryReader from the data callbacks, so its type is registered along with
  // the members that hand it out.
  RegisterBinaryReader(registry);
  // Kept in a variable because both forms of Load use it. It passes no whenMissing, so a script
  // gets the default of the declaration.
  const auto load = [](const std::string& name, const OptionalText& lock, OptionalCallback callback, AssetArgs args) {
    RM::Load(name, LockNameOf(lock), CallbackOf(std::move(callback)), std::move(args));
  };
  const auto loadLocal = [](const std::string& name, const OptionalText& lock, OptionalCallback callback,
                            AssetArgs args) {
    // Runs before the script's call returns, whereas Load answers from a later Update.
    RM::LoadLocalAsset(name, LockNameOf(lock), CallbackOf(std::move(callback)), std::move(args));
  };
  builder.Method("ResourcesLoad", [](const std::string& path) { return RM::ResourcesLoad(path); })
      .Method("ResourcesLoadSprite", [](const std::string& path) { return RM::ResourcesLoadSprite(path); })
      .Method("ResourcesLoadTexture2D", [](const std::string& path) { return RM::ResourcesLoadTexture2D(path); })
      .Method("ResourceLoadAudioClip", [](const std::string& path) { return RM::ResourceLoadAudioClip(path); })
      .Method("LoadResourcePackedData",
              [](const std::string& name, std::optional<RM::DataCallback> callback) {
                // Without a callback the path is still checked, but the file is not read.
                RM::LoadResourcePackedData(name, callback ? *callback : nullptr);
              })
      .Method("LoadLocalData",
              [](const std::string& name, const OptionalText& lock, std::optional<RM::DataCallback> luaFunction) {
                // Without a function the bundle is still loaded and stays under its lock name;
                // only the reading of the data is left out.
                RM::LoadLocalData(name, LockNameOf(lock), luaFunction ? *luaFunction : nullptr);
              })
      .Method("LoadLocalAsset", loadLocal,
              [loadLocal](const std::string& name, const OptionalText& lock, OptionalCallback callback) {
                // The short form passes empty arguments. It holds its own copy of loadLocal, since
                // the registered function is called after this one has returned.
                loadLocal(name, lock, std::move(callback), {});
              })
      .Method("LoadLocalResource",
              [](RM& manager, const std::string& name, const OptionalText& lock, OptionalCallback callback,
                 AssetArgs args) {
                // Bound with the manager as its first parameter, unlike its neighbours, because
                // the C++ member is not static.
                manager.LoadLocalResource(name, LockNameOf(lock), CallbackOf(std::move(callback)), std::move(args));
              })
      .Method("LoadData",
              [](const std::string& name, const OptionalText& lock, std::optional<RM::DataCallback> luaFunction) {
                // Goes through the queue, so the function is called from Update, and not at all if
                // the asset is missing or is not a text asset.
                RM::LoadData(name, LockNameOf(lock), luaFunction ? *luaFunction : nullptr);
              })
      .Method("LoadAudio",
              [](const std::string& name, std::optional<RM::AudioCallback> luaFunction) {
                // Takes no lock name, so scripts cannot keep the clip's bundle loaded through this
                // call.
                RM::LoadAudio(name, luaFunction ? *luaFunction : nullptr);
              })
      .Method("Load", load,
              [load](const std::string& name, const OptionalText& lock, OptionalCallback callback) {
                // Copies load for the same reason as the short form of LoadLocalAsset.
                load(name, lock, std::move(callback), {});
              })
      .Method("Unload", [](const OptionalText& lockName) { RM::Unload(LockNameOf(lockName)); })
      .Method("CheckPackageSzie", [] { RM::CheckPackageSzie(); })
      .Method("CheckResourceSzie", [] { RM::CheckResourceSzie(); })
      .Method("LoadAllAssets", [] { RM::LoadAllAssets(); })
      .StaticProperty("downloadedSize", [] { return RM::downloadedSize(); })
      .StaticProperty("totalDownloadSize", [] { return RM::totalDownloadSize(); })
      .StaticProperty("decompressedCount", [] { return RM::decompressedCount(); })
      .StaticProperty("totalDecompressCount", [] { return RM::totalDecompressCount(); })
      .StaticProperty("downloadDone", [] { return RM::downloadDone(); });
}

}  // namespace qz
