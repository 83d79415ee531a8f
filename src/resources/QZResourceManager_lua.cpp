// What scripts see of the resource manager (the global QZResourceManager).
// Its screen references point to engine widgets, which the engine's UI
// registration (engine/ui/EngineUIBindings.h) makes scripts see.
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "lua/binding/Binding.h"
#include "resources/QZResourceManager.h"
#include "resources/ResourceBindings.h"

namespace qz {
namespace {

using RM = QZResourceManager;
using Bytes = std::vector<std::uint8_t>;

// A screen field: held weakly, so a destroyed object reads as nil.
template <class C, class T>
void ScreenField(C& builder, const std::string& name, engine::Ref<T> RM::*field) {
  // Capturing the member pointer lets one pair of lambdas serve every screen field, whatever its
  // widget type. The getter hands out the plain pointer behind the reference, and the setter
  // points the reference at the given object without taking ownership of it.
  builder.Property(name, [field](const RM& rm) { return (rm.*field).get(); },
                   [field](RM& rm, T* value) { rm.*field = value; });
}

}  // namespace

// Builds the script class in steps on one builder: the screen fields first, then the static state
// and functions, then the members that the two helper functions add. The state enum is registered
// last, as a type of its own.
void RegisterResourceManagerBindings(BindingRegistry& registry) {
  // Naming engine::Behaviour as the base is why the engine bindings have to be registered before
  // this function runs.
  auto rm = registry.Class<RM, engine::Behaviour>("QZResourceManager");
  // The screen fields belong to an object, so scripts reach them through an instance, while the
  // members added after them are static and need none. Each name given here is what scripts use,
  // so renaming one breaks the scripts that read it.
  ScreenField(rm, "uiResource", &RM::uiResource);
  ScreenField(rm, "text_Content", &RM::text_Content);
  ScreenField(rm, "event_Check", &RM::event_Check);
  ScreenField(rm, "uiLoading", &RM::uiLoading);
  ScreenField(rm, "logoBG", &RM::logoBG);
  ScreenField(rm, "logo", &RM::logo);
  ScreenField(rm, "loadingSlider", &RM::loadingSlider);
  ScreenField(rm, "loadingText_Loading", &RM::loadingText_Loading);
  // Properties call their lambda at each access, so instance, state and the progress value are
  // worked out when read, and writing state goes through set_state. Fields bind the variable
  // itself. Access::ReadWrite marks the ones that scripts may set, such as the two current size
  // counters and loaded; the other fields are left at the default access.
  rm.StaticProperty("instance", [] { return RM::instance(); })
      .StaticProperty("state", [] { return RM::state(); }, [](RM::EState value) { RM::set_state(value); })
      .StaticField("currentDownloadSize", &RM::currentDownloadSize, Access::ReadWrite)
      .StaticField("currentDepressSize", &RM::currentDepressSize, Access::ReadWrite)
      .StaticField("initialized", &RM::initialized)
      .StaticField("resourceVersion", &RM::resourceVersion)
      .StaticField("luaInitialized", &RM::luaInitialized)
      .StaticField("luaScriptsCount", &RM::luaScriptsCount)
      .StaticField("luaScriptsDownloadCount", &RM::luaScriptsDownloadCount)
      .StaticProperty("luaScriptsDownLoadProgress", [] { return RM::luaScriptsDownLoadProgress(); })
      .StaticField("dataPackedCount", &RM::dataPackedCount)
      .StaticField("dataPackedDownloadCount", &RM::dataPackedDownloadCount)
      .StaticField("dataDownloadDone", &RM::dataDownloadDone)
      .StaticField("checkImageDone", &RM::checkImageDone)
      .StaticField("checkPackageDone", &RM::checkPackageDone)
      .StaticField("loaded", &RM::loaded, Access::ReadWrite)
      .Method("GetErrorState", [](const std::string& errorStr) { return RM::GetErrorState(errorStr); })
      .Method("ShowMessage", [](const std::string& content, RM::Callback callback) {
        // The callback arrives by value and is moved on, which spares a copy of the script
        // function it wraps; the other callback members do the same.
        RM::ShowMessage(content, std::move(callback));
      })
      .Method("DownloadApp", [] { RM::DownloadApp(); })
      .Method("ClearMemory", [](int waitClear, int waitCallBack, RM::Callback callback) {
        // Both waits are plain numbers handed on unchanged, so any range check is up to
        // ClearMemory.
        RM::ClearMemory(waitClear, waitCallBack, std::move(callback));
      })
      .Method("Initialize", [] { RM::Initialize(); })
      .Method("CheckVersion", [] { return RM::CheckVersion(); })
      .Method("UpdateLuaScripts", [] { RM::UpdateLuaScripts(); })
      .Method("DownloadText", [](const std::string& name, bool withPlatformText) {
        // Blocks the script until the server has answered, as do the two download functions that
        // follow; LoadTexture and LoadTextureByCoroutine are the ones that return at once.
        return RM::DownloadText(name, withPlatformText);
      })
      .Method("DownloadFile", [](const std::string& name, bool withPlatformText) {
        return RM::DownloadFile(name, withPlatformText);
      })
      .Method("DownloadTexture", [](const std::string& name, bool withPlatformText) {
        // Gives the script a null texture when the download fails, so the result needs a test
        // before use.
        return RM::DownloadTexture(name, withPlatformText);
      })
      .Method("LoadTexture", [](const std::string& name, RM::TextureCallback callback) {
        // The script goes on before the texture is there; whatever needs the texture belongs in
        // the callback.
        RM::LoadTexture(name, std::move(callback));
      })
      .Method("LoadTextureByCoroutine", [](const std::string& name, int index, RM::IndexedTextureCallback luaFun,
                                           RM::IndexCallback exception) {
        // The index comes back unchanged in both callbacks, so a script that starts several loads
        // can tell which one has ended: a load started with 3 reports 3, whatever the order of
        // completion.
        RM::LoadTextureByCoroutine(name, index, std::move(luaFun), std::move(exception));
      })
      .Method("SendSite", [](const std::string& site) { return RM::SendSite(site); })
      .Method("SendRecipt", [](const std::string& site, const Bytes& parameter) { return RM::SendRecipt(site, parameter); })
      .Method("ReadText", [](const std::string& name) { return RM::ReadText(name); })
      .Method("WriteText", [](const std::string& name, const std::string& text) { RM::WriteText(name, text); })
      .Method("ReadByte", [](const std::string& name) { return RM::ReadByte(name); })
      .Method("WriteByte", [](const std::string& name, const Bytes& bytes) { RM::WriteByte(name, bytes); })
      .Method("WriteByteAtPackedLocal",
              [](const std::string& name, const Bytes& bytes) { RM::WriteByteAtPackedLocal(name, bytes); })
      .Method("RemoveFile", [](const std::string& name) { RM::RemoveFile(name); })
      .Method("GetResourceLocalPath", [](const std::string& name) { return RM::GetResourceLocalPath(name); })
      .Method("GetResourcePackedLocalPath", [](const std::string& name) { return RM::GetResourcePackedLocalPath(name); })
      .Method("GetStreamingAssetsPath", [](const std::string& name) { return RM::GetStreamingAssetsPath(name); })
      .Method("GetResourcePackedPath", [](const std::string& name) { return RM::GetResourcePackedPath(name); })
      .Method("GetResourcePath", [](const std::string& name) { return RM::GetResourcePath(name); })
      .Method("GetPatchDataPath", [](const std::string& name) { return RM::GetPatchDataPath(name); })
      .Method("GetBasePackagePath", [](const std::string& name) { return RM::GetBasePackagePath(name); });
  // Takes the registry as well as the builder, unlike the pack bindings, which only add members to
  // this class.
  AddAssetBundleBindings(registry, rm);
  // Extends the same builder, so its members appear on the same global and their names must not
  // clash with those above.
  AddPackUpdateBindings(rm);
  // Scripts see only the values listed here, so a new enumerator of EState needs its own line. The
  // dotted name places the enum under the class name.
  registry.Enum<RM::EState>("QZResourceManager.EState")
      .Value("Normal", RM::EState::Normal)
      .Value("Downloading", RM::EState::Downloading)
      .Value("Downloaded", RM::EState::Downloaded)
      .Value("LoadCheckError", RM::EState::LoadCheckError)
      .Value("LoadDataError", RM::EState::LoadDataError)
      .Value("DepressError", RM::EState::DepressError)
      .Value("SaveDataError", RM::EState::SaveDataError);
}

}  // namespace qz
