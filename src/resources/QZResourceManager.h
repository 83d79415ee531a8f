#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "download/BundleContainer.h"
#include "download/ProjectSetting.h"
#include "engine/Component.h"
#include "engine/FileError.h"
#include "engine/Ref.h"
#include "engine/ui/EventTrigger.h"
#include "resources/AssetRequestQueue.h"
#include "resources/LuaScriptList.h"
#include "tasks/TaskBody.h"

namespace engine {
class AudioClip;
class SafeTemporaryFile;
class GameObject;
class RequestPipeline;
class Sprite;
class Texture2D;
class WebRequest;
}  // namespace engine

namespace engine::ui {
class Image;
class RawImage;
class Slider;
class Text;
}  // namespace engine::ui

namespace qz {

class BinaryReader;
class RMSPackedLoad;
class RMSWebLoad;

// Owns everything between the device and the update server: the resource
// version, the script update, the local and remote paths, and the two screens
// shown before Lua runs (the loading screen and the message panel). Nearly
// everything is class-wide; the component itself holds the screen references.
class QZResourceManager final : public engine::Behaviour {
 public:
  enum class EState : std::uint8_t {
    Normal = 0,
    Downloading = 5,
    Downloaded = 6,
    LoadCheckError = 7,
    LoadDataError = 8,
    DepressError = 9,
    SaveDataError = 10,
  };

  static inline const std::string ERRORTEXT_NETWORK = "無法連線至網路，請檢察網路功能是否正常";
  static inline const std::string ERRORTEXT_CONTENT_FTP = "FTP連接失敗，請確認網路狀況後，重新啟動遊戲！";
  static inline const std::string ERRORTEXT_CONTENT_BINARY = "遊戲版本不符，請重新下載！";
  static inline const std::string ERRORTEXT_CONTENT_PACK = "找不到更新資源，請洽客服人員！";
  static inline const std::string ERRORTEXT_CHECK_DATA = "遊戲資源已更新，請重新啟動遊戲";
  static inline const std::string ERRORTEXT_DATA = "載入資料錯誤，請確定網路連線品質並重新啟動遊戲";
  static inline const std::string ERRORTEXT_DEPRESS_DATA = "解壓縮失敗，請重新啟動遊戲";
  static inline const std::string ERRORTEXT_SAVE_DATA = "儲存資料錯誤，請檢查記憶體空間";
  static inline const std::string LUA_UPDATE = "載入遊戲";
  static inline const std::string ERRORTEXT_APP_URL = "版本更新位置異常，請直接至相關網站或商店更新版本！";

  // The application's version key and platform label, constants of the build
  // (defined once, in the project settings).
  static inline const std::string& APP_VERSION = ProjectSetting::BundleVersion;
  static inline const std::string& DOWNLOAD_PLATFORM = ProjectSetting::Project_DownloadPlatform;

  using Callback = std::function<void()>;

  // Screen references, found at creation; scripts may replace them. Held
  // weakly: a destroyed one reads as null.
  engine::Ref<engine::GameObject> uiResource;
  engine::Ref<engine::ui::Text> text_Content;
  engine::Ref<engine::ui::EventTrigger> event_Check;
  engine::Ref<engine::GameObject> uiLoading;
  engine::Ref<engine::ui::Text> loadingText_Loading;
  engine::Ref<engine::ui::Slider> loadingSlider;
  engine::Ref<engine::ui::Image> logoBG;
  engine::Ref<engine::ui::RawImage> logo;
  int dotCount = 1;

  // --- Class-wide state ---
  static inline bool initialized = false;
  static inline std::string resourceVersion;
  static inline double currentDownloadSize = 0;
  static inline double currentDepressSize = 0;
  static inline std::chrono::system_clock::time_point nextUpdateTime{};
  static inline bool luaInitialized = false;
  static inline float luaScriptsCount = 0;
  static inline float luaScriptsDownloadCount = 0;
  static inline float dataPackedCount = 0;
  static inline float dataPackedDownloadCount = 0;
  static inline bool dataDownloadDone = false;
  static inline bool checkImageDone = false;
  static inline bool checkPackageDone = false;
  static inline bool loading = false;
  static inline bool loaded = false;

  // The singleton; made on a new scene object "QZResourceManager" when none exists.
  static QZResourceManager* instance();
  static bool HasInstance();

  static EState state() { return m_State; }
  // Stores the state, shows the fatal message of an error state and logs it.
  static void set_state(EState value);
  static std::string_view StateName(EState value);
  // The one mapping from a kind of failure to the error state it sets.
  static EState GetErrorState(engine::EFileFailure failure);
  // The same for a text from a script, by the words of the kinds.
  static EState GetErrorState(std::string_view errorStr);

  // Fatal message: confirming hides the panel and quits the application.
  static void ShowErrorMsg(const std::string& errorMsg);
  // Message whose confirm hides the panel and then calls callback (if any).
  static void ShowMessage(const std::string& content, Callback callback);

  // Starts the version check as a task and returns at once; initialized
  // becomes true when it accepts a version. Nothing else starts before it
  // ends, and the frame loop goes on meanwhile.
  static void Initialize();
  // Refreshes the loading caption and bar, at most once per second.
  void UpdateUILoading();
  static std::string PercentText(float progress);
  static std::string DotText(int dotCount);
  // Waits waitClear seconds, cleans up memory, waits waitCallBack seconds,
  // then calls callback (if any).
  static void ClearMemory(int waitClear, int waitCallBack, Callback callback);
  // The full clean-up: the Lua collector (when the Lua host has installed one).
  static void CollectGarbage();
  static void SetLuaCollector(Callback collector) { luaCollector_ = std::move(collector); }

  // --- Version check and application download ---
  // Blocking (for Lua), bounded by the listing's transfer limits.
  static bool CheckVersion();
  static void DownloadApp();

  // --- Script update ---
  static void UpdateLuaScripts();
  static float luaScriptsDownLoadProgress();

  // --- Data and picture pack update (tasks; Lua polls the counters) ---
  static void UpdateDataPacked(bool checkSize, std::vector<std::string> txtName);
  static void UpdateImagePack(bool checkSize, std::vector<std::string> txtName);
  // The packed loader's counters (RMSPackedLoad), passed through.
  static int imageDownloadSize();
  static int imageTotalDownloadSize();
  static int imageDecompressedCount();
  static int imageTotalDecompressCount();
  static bool imageDownloadDone();

  // --- Paths ---
  static std::string GetServerUrl();
  static std::string GetLuaPath(const std::string& name);
  static std::string GetResourcePackedPath(const std::string& name);
  static std::string GetResourcePath(const std::string& name);
  static std::string GetPatchDataPath(const std::string& name);
  static std::string GetBasePackagePath(const std::string& name);
  static std::string GetCommonPath(const std::string& name, bool withPlatformText);
  static std::string GetResourceLocalPath(const std::string& name);
  static std::string GetResourcePackedLocalPath(const std::string& name);
  static std::string GetStreamingAssetsPath(const std::string& name);
  static std::string GetResourceLocalUrl(const std::string& name);
  std::string GetAssetUrl(const std::string& name) const;

  // --- Local files below the persistent folder ---
  // A name that would leave the folder is refused (engine::UnsafePathError);
  // no link below the folder is followed, and a file is replaced through a
  // temporary one beside it; a failure throws std::runtime_error naming the
  // path and the reason.
  static std::string ReadText(const std::string& fileName);
  static void WriteText(const std::string& fileName, const std::string& text);
  static std::optional<std::vector<std::uint8_t>> ReadByte(const std::string& fileName);
  static void WriteByte(const std::string& fileName, std::span<const std::uint8_t> bytes);
  static void WriteByteAtPackedLocal(const std::string& fileName, std::span<const std::uint8_t> bytes);
  static void RemoveFile(const std::string& fileName);

  // --- Synchronous server requests (block the frame until answered) ---
  static std::optional<std::string> DownloadText(const std::string& fileName, bool withPlatformText);
  static std::optional<std::vector<std::uint8_t>> DownloadFile(const std::string& fileName, bool withPlatformText);
  static std::shared_ptr<engine::Texture2D> DownloadTexture(const std::string& fileName, bool withPlatformText);
  static std::string SendSite(const std::string& site);
  static std::string SendRecipt(const std::string& site, std::span<const std::uint8_t> parameter);

  // --- Picture loads as tasks (return at once) ---
  using TextureCallback = std::function<void(std::shared_ptr<engine::Texture2D>)>;
  using IndexedTextureCallback = std::function<void(std::shared_ptr<engine::Texture2D>, int)>;
  using IndexCallback = std::function<void(int)>;
  static void LoadTexture(const std::string& fileName, TextureCallback callbackFun);
  static void LoadTextureByCoroutine(const std::string& fileName, int index, IndexedTextureCallback luaFun,
                                     IndexCallback exception);

  // --- Package and asset-bundle list update (QZResourceManager_Bundles.cpp) ---
  static void CheckPackageSzie();
  static void CheckResourceSzie();
  // The two update tasks, run one after the other by the bulk load.
  TaskBody DownloadAllPackage();
  TaskBody DownloadAllAsset();
  // The web loader's counters (RMSWebLoad), passed through.
  static int downloadedSize();
  static int totalDownloadSize();
  static int decompressedCount();
  static int totalDecompressCount();
  static bool downloadDone();

  // --- Asset loading and the request queue (QZResourceManager_Assets.cpp) ---
  using DataCallback = std::function<void(std::shared_ptr<BinaryReader> reader)>;
  using AudioCallback = std::function<void(std::shared_ptr<engine::AudioClip> clip)>;
  std::map<std::string, BundleInfo> assets;  // asset key -> its bundle
  BundleContainer bundleContainer;           // the local bundle list
  AssetRequestQueue assetRequests;           // by asset name
  AssetRequestQueue bundleRequests;          // by bundle name
  std::set<std::string> unloadRequests;      // lock names to release
  // Built-in resources: "FirstPack/R_" + path, or the path itself.
  static std::shared_ptr<engine::Object> ResourcesLoad(const std::string& path);
  static std::shared_ptr<engine::Sprite> ResourcesLoadSprite(const std::string& path);
  static std::shared_ptr<engine::Texture2D> ResourcesLoadTexture2D(const std::string& path);
  static std::shared_ptr<engine::AudioClip> ResourceLoadAudioClip(const std::string& path);
  // Queued loads: return at once; callbacks come in a later frame.
  static void Load(const std::string& assetName, const std::string& lockName, QZResourceLoadCallback callback,
                   AssetArgs args = {}, WhenAssetMissing whenMissing = WhenAssetMissing::DropHandler);
  static void LoadData(const std::string& assetName, const std::string& lockName, DataCallback luaFunction);
  static void LoadAudio(const std::string& assetName, AudioCallback luaFunction);
  // Immediate loads: the callback runs before the call returns.
  static void LoadLocalAsset(const std::string& assetName, const std::string& lockName,
                             QZResourceLoadCallback callback, AssetArgs args = {});
  static void LoadLocalData(const std::string& assetName, const std::string& lockName, DataCallback luaFunction);
  void LoadLocalResource(const std::string& assetName, const std::string& lockName, QZResourceLoadCallback callback,
                         AssetArgs args = {});
  static void Unload(const std::string& lockName);
  static void LoadResourcePackedData(const std::string& assetName, DataCallback callback);
  static void LoadAllAssets();
  // The asset key of an asset path: its file name without folder and extension.
  static std::string AssetKeyOf(std::string_view path);

  // Registers "QZResourceManager" for scene templates.
  static void RegisterComponentType();

  QZResourceManager();
  ~QZResourceManager() override;
  void Awake() override;
  void Update() override;  // the asset request queue
  void OnDestroy() override;

  // The loaders of the picture pack and bundle updates, the instance's own;
  // a running update holds its loader until it ends.
  static std::shared_ptr<RMSPackedLoad> packedLoad();
  static std::shared_ptr<RMSWebLoad> webLoad();

 private:
  void FindScreens();
  static void SetMessage(const std::string& content, engine::ui::EventTrigger::HostCallback onConfirm);
  void ShowPanel(const std::string& content);
  static TaskBody LogoTask(std::weak_ptr<engine::Object> self);
  static TaskBody ClearMemoryTask(int waitClear, int waitCallBack, Callback callback);
  static TaskBody UpdateLuaScriptsTask();
  struct ScriptDownload {
    std::string name;     // below the data folder, checked
    std::string address;
    std::string md5;
    std::shared_ptr<engine::SafeTemporaryFile> file;  // where the body arrives
    std::size_t lineNumber = 0;                        // in the list, from 1
  };
  struct ScriptCheck;
  // Queues the hashing of every script that a line of the list names.
  static ScriptCheck StartScriptCheck(const std::vector<std::string_view>& lines);
  // The line's fields (views of it) when it is usable; throws with the
  // reason otherwise.
  static LuaScriptList::Fields CheckedScriptEntry(std::string_view line);
  // Deals with one line: counts it when it needs nothing, logs and skips it
  // when it is refused, or queues its download. False when its local file's
  // hash has not arrived within the frame's budget.
  static bool CheckScriptLine(const ScriptCheck& check, const std::vector<std::string_view>& lines,
                              std::size_t lineIndex, engine::RequestPipeline& downloads,
                              std::deque<ScriptDownload>& fetching);
  static std::shared_ptr<engine::WebRequest> NewScriptRequest(const ScriptDownload& download);
  // Installs the downloads that have arrived, in order, while the budget lasts.
  static void InstallFinishedScripts(engine::RequestPipeline& downloads, std::deque<ScriptDownload>& fetching);
  // Replaces the local copy only when the body arrived whole and matches the
  // listed MD5; otherwise logs why and keeps the old copy.
  static void InstallScript(std::size_t lineNumber, const ScriptDownload& download, const engine::WebRequest& request);
  static void RefreshLoading();
  static TaskBody UpdateDataPackedTask(bool checkSize, std::vector<std::string> txtName);
  static TaskBody UpdateImagePackTask(bool checkSize, std::vector<std::string> txtName);
  // The trimmed name below the data folder; throws UnsafePathError.
  static std::string ConfinedLocalName(const std::string& fileName);
  static std::shared_ptr<engine::WebRequest> GetAndWait(const std::string& url);
  // The version check's steps, shared by the blocking calls and the tasks.
  enum class EVersionVerdict { Accepted, Failed, Unlisted };
  static std::string ListingAddress(const std::string& fileName);
  static std::shared_ptr<engine::WebRequest> SendListing(const std::string& address);
  static TaskBody CheckVersionTask();
  static TaskBody DownloadAppTask();
  static EVersionVerdict JudgeVersionListing(const std::string& address, const engine::WebRequest& request);
  static void OfferNewBuild(const std::string& address, const engine::WebRequest& request);
  static TaskBody LoadTextureTask(std::string address, std::function<void(std::shared_ptr<engine::Texture2D>)> done,
                                  std::function<void()> failed);

  std::shared_ptr<RMSPackedLoad> packedLoad_;
  std::shared_ptr<RMSWebLoad> webLoad_;

  static inline std::weak_ptr<engine::Object> m_Instance;
  static inline EState m_State = EState::Normal;
  static inline Callback luaCollector_;
};

}  // namespace qz
