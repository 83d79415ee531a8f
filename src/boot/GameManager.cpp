/*
 * Fills the framework's data folder in two coroutine stages, extraction and update.
 * CheckExtractResource picks the starting stage, and a finished extraction starts the update
 * itself. With update mode off the update only marks the framework initialised; otherwise it
 * fetches the file list, compares listed MD5s with the files on disk and downloads the differing
 * ones one at a time. ThreadManager's callbacks record each outcome in downloadFiles or
 * failedFiles_, and the update coroutine polls those lists once a frame.
 */
#include "boot/GameManager.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <optional>
#include <string_view>

#include "boot/FrameworkFiles.h"
#include "boot/ManagerName.h"
#include "boot/NetworkManager.h"
#include "boot/NotiConst.h"
#include "boot/NotiData.h"
#include "boot/ThreadEvent.h"
#include "boot/ThreadManager.h"
#include "download/DownloadLimits.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/Screen.h"
#include "engine/TextTools.h"
#include "engine/WebRequest.h"
#include "lua/LuaManager.h"
#include "textures/TextureManager.h"

namespace qz {
namespace {

using engine::SafeFile;

constexpr const char* kFileList = "files.txt";

// The flags are copied from AppConst the first time this is called. Later changes to AppConst do
// not reach them; SetFlags does.
GameManager::Flags& CurrentFlags() {
  static GameManager::Flags flags;
  return flags;
}

// Why a name from a "files.txt" may not be used below its folder; empty when it may.
std::string CheckListedName(const std::string& name) {
  // A name has to pass both checks, and the reason returned is that of the first one to object.
  std::string reason = engine::SafePath::Check(name);
  if (reason.empty()) reason = DownloadLimits::Current().CheckName(name);
  return reason;
}

// True tells the caller to go on to the next line. Both loops ask this before the name reaches any
// file operation.
bool SkipUnsafe(const std::string& name) {
  std::string reason = CheckListedName(name);
  if (reason.empty()) return false;
  engine::Debug::LogError("GameManager: skipped \"" + name + "\" of " + kFileList + ": " + reason);
  return true;
}

// Deletes the data folder (only that one folder below the persistent data
// folder) with all it holds and makes it again, empty.
void ResetDataFolder() {
  // ResetFolder opens its parent without creating it, so the persistent folder has to exist first.
  const std::filesystem::path persistent = engine::Application::persistentDataPath();
  std::filesystem::create_directories(persistent);
  FrameworkFiles::ResetFolder(persistent, GameManager::DataPath().filename().generic_string());
}

// symlink_status looks at the entry itself, so a link standing in for the folder, its "lua" folder
// or the list does not count as extracted. Errors go into the error code and read as not
// extracted.
bool DataFolderIsExtracted() {
  const std::filesystem::path data = GameManager::DataPath();
  std::error_code error;
  return std::filesystem::is_directory(std::filesystem::symlink_status(data, error)) &&
         std::filesystem::is_directory(std::filesystem::symlink_status(data / "lua", error)) &&
         std::filesystem::is_regular_file(std::filesystem::symlink_status(data / kFileList, error));
}

// The local time as "yyyymmddhhmmss" in which both "mm" are minutes and
// "hh" is the 12-hour clock: a text that changes every second.
std::string VersionText() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  // At 15:07:42 on the 9th the part after the year is 0709030742: minute 07, day 09, hour 03,
  // minute 07 again, second 42.
  std::strftime(text, sizeof text, "%Y%M%d%I%M%S", &local);
  return text;
}

}  // namespace

void GameManager::SetFlags(const Flags& flags) { CurrentFlags() = flags; }
const GameManager::Flags& GameManager::flags() { return CurrentFlags(); }

std::filesystem::path GameManager::DataPath() {
  // "ClientHost" gives the folder name "clienthost", unlike AppConst::FrameworkRoot, which keeps
  // the capitals.
  return engine::Application::persistentDataPath() / engine::TextTools::LowerAscii(AppConst::AppName);
}

std::filesystem::path GameManager::ContentPath() { return engine::Application::streamingAssetsPath(); }

void GameManager::Awake() {
  engine::GameObject::DontDestroyOnLoad(gameObject());
  engine::Screen::set_sleepTimeout(engine::Screen::NeverSleep);
  engine::Application::set_targetFrameRate(AppConst::GameFrameRate);
  Init();
}

void GameManager::Init() { initialize = true; }

void GameManager::OnDestroy() {
  if (auto* network = GetManager<NetworkManager>(ManagerName::Network)) network->Unload();
  if (auto* lua = GetManager<LuaManager>(ManagerName::Lua)) lua->Close();
  TextureManager::Clear();
}

void GameManager::CheckExtractResource() {
  // Debug mode skips the extraction even when the data folder does not exist yet.
  if (flags().debugMode || DataFolderIsExtracted()) {
    StartCoroutine(OnUpdateResource());
  } else {
    StartCoroutine(OnExtractResource());
  }
}

void GameManager::OnResourceInited() { Init(); }

void GameManager::OnUpdateFailed(const std::string& file) { SendUpdateMessage("更新失败!>" + file); }

bool GameManager::IsDownOK(const std::string& file) const {
  return std::find(downloadFiles.begin(), downloadFiles.end(), file) != downloadFiles.end();
}

bool GameManager::IsDownFailed(const std::string& file) const {
  return std::find(failedFiles_.begin(), failedFiles_.end(), file) != failedFiles_.end();
}

void GameManager::BeginDownload(const std::string& url, const std::string& file) {
  // A file fetched or failed before (an earlier update) is waited for afresh.
  std::erase(downloadFiles, file);
  std::erase(failedFiles_, file);
  auto* thread = facade().AddManager<ThreadManager>(ManagerName::Thread);
  thread->SetDownloadRoot(DataPath());
  ThreadEvent ev{NotiConst::UPDATE_DOWNLOAD, {LuaValue(url), LuaValue(file)}};
  // The callbacks hold a plain this, so they test this weak reference first; one that arrives
  // after the manager is destroyed does nothing.
  std::weak_ptr<engine::Object> self = weak_from_this();
  thread->AddEvent(
      std::move(ev), [this, self](const NotiData& data) { if (!self.expired()) OnThreadCompleted(data); },
      [this, self, file](const std::string&) { if (!self.expired()) failedFiles_.push_back(file); });
}

void GameManager::OnThreadCompleted(const NotiData& data) {
  // IsDownOK compares this text whole with the local path, so the worker has to report exactly the
  // path string BeginDownload was given, or the update keeps waiting.
  if (data.evName == NotiConst::UPDATE_DOWNLOAD) downloadFiles.push_back(data.evParam.ToString());
}

void GameManager::SendUpdateMessage(const std::string& text) {
  facade().SendMessageCommand(NotiConst::UPDATE_MESSAGE, std::any(text));
}

engine::Routine GameManager::OnExtractResource() {
  const std::filesystem::path data = DataPath();
  const std::filesystem::path content = ContentPath();
  try {
    ResetDataFolder();
  } catch (const std::exception& e) {
    // The coroutine ends here, so neither the unpacking nor the update follows.
    engine::Debug::LogError(std::string("GameManager: cannot empty the data folder: ") + e.what());
    co_return;
  }

  message_ = std::string("正在解包文件:>") + kFileList;
  SendUpdateMessage(message_);
  try {
    FrameworkFiles::Copy(content, data, kFileList);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GameManager: cannot unpack ") + kFileList + ": " + e.what());
  }
  co_yield engine::EndOfFrame();

  // The list is read back from the data folder. If the copy or the read failed it stays empty, the
  // loop below has no lines, and the run goes on to the update.
  std::string list;
  try {
    list = FrameworkFiles::ReadText(data, kFileList);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GameManager: cannot read ") + kFileList + ": " + e.what());
  }
  for (std::string_view line : engine::TextTools::SplitLines(list)) {
    if (line.empty()) continue;
    // "lua/a.lua|abc" gives "lua/a.lua". Without a bar, find returns npos and substr takes the
    // whole line.
    const std::string name(line.substr(0, line.find('|')));
    message_ = "正在解包文件:>" + name;
    SendUpdateMessage(message_);
    if (SkipUnsafe(name)) continue;
    try {
      FrameworkFiles::CreateFolderOf(data, name);
      SafeFile::Remove(data, name);
      FrameworkFiles::Copy(content, data, name);
    } catch (const std::exception& e) {
      engine::Debug::LogError("GameManager: cannot unpack " + name + ": " + e.what());
    }
    // One file is unpacked per frame, which lets the progress message be shown; skipped names use
    // no frame.
    co_yield engine::EndOfFrame();
  }

  message_ = "解包完成!!!";
  SendUpdateMessage(message_);
  co_yield engine::Wait(0.1);
  message_.clear();
  StartCoroutine(OnUpdateResource());
}

engine::Routine GameManager::OnUpdateResource() {
  if (!flags().updateMode) {
    OnResourceInited();
    co_return;
  }
  const std::filesystem::path data = DataPath();
  const std::string base = flags().webUrl;
  // One text serves the list and all files of this run, so their addresses share a query that
  // differs from an earlier run's and a cache keyed by address does not answer with an old copy.
  const std::string version = VersionText();

  auto request = DownloadLimits::GetListing(base + kFileList + "?v=" + version);
  co_yield request->SendWebRequest();
  if (request->isNetworkError() || request->isHttpError()) {
    engine::Debug::LogError("GameManager: " + request->url() + ": " + request->error());
    OnUpdateFailed("");
    co_return;
  }
  const std::string list = request->text();
  try {
    std::filesystem::create_directories(data);
    // The old list can be overwritten already, because the loop below decides from the hashes of
    // the files on disk and never from the previous list.
    FrameworkFiles::WriteText(data, kFileList, list);
  } catch (const std::exception& e) {
    engine::Debug::LogError(std::string("GameManager: cannot write ") + kFileList + ": " + e.what());
    OnUpdateFailed(kFileList);
    co_return;
  }

  for (std::string_view line : engine::TextTools::SplitLines(list)) {
    if (line.empty()) continue;
    std::vector<std::string_view> fields = engine::TextTools::Split(line, '|');
    const std::string name(engine::TextTools::Trim(fields[0]));
    if (SkipUnsafe(name)) continue;
    const std::string localFile = (data / name).generic_string();
    const std::string fileUrl = base + name + "?v=" + version;
    // The comparison is exact and the local digest is lower case. A line with no MD5, or one in
    // capitals, never matches, so an existing file is fetched again.
    const std::string listedMd5(fields.size() > 1 ? engine::TextTools::Trim(fields[1]) : std::string_view());
    bool fetch = true;
    try {
      FrameworkFiles::CreateFolderOf(data, name);
      if (SafeFile::FileSize(data, name)) {
        fetch = listedMd5 != FrameworkFiles::LowerCaseMd5(data, name);
        // The outdated file goes before the download starts, so after a failed download there is
        // no local file and the next update fetches it.
        if (fetch) SafeFile::Remove(data, name);
      }
    } catch (const std::exception& e) {
      engine::Debug::LogError("GameManager: skipped " + name + ": " + e.what());
      // A disk error costs only this file, while a failed download below ends the whole update.
      continue;
    }
    if (!fetch) continue;
    SendUpdateMessage("downloading>>" + fileUrl);
    BeginDownload(fileUrl, localFile);
    // Yielding each frame keeps the game running while the worker downloads. The wait ends when a
    // callback puts this path in one of the two lists.
    while (!IsDownOK(localFile)) {
      if (IsDownFailed(localFile)) {
        // Files fetched so far stay on disk, and OnResourceInited is not called.
        OnUpdateFailed(localFile);
        co_return;
      }
      co_yield engine::EndOfFrame();
    }
  }

  co_yield engine::EndOfFrame();
  SendUpdateMessage("更新完成!!");
  OnResourceInited();
}

}  // namespace qz
