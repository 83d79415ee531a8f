// The Lua script update: the list "LuaScripts.dat" against the scripts on
// the device, fetching every missing or changed one.
#include <cstdio>
#include <fstream>

#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Hash.h"
#include "engine/SafePath.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "engine/ui/Text.h"
#include "resources/LuaScriptList.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

constexpr std::string_view kPartialSuffix = ".download";

std::string Md5Text(std::span<const std::uint8_t> bytes) { return engine::Hash::ToHex(engine::Hash::MD5(bytes)); }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

std::string SecondsText(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.7G", seconds);
  return text;
}

// Writes the bytes under a temporary name beside path, then renames it into
// place, so that an interrupted write never leaves a half-written script.
void InstallFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::filesystem::path partial = path;
  partial += kPartialSuffix;
  std::FILE* file = std::fopen(partial.c_str(), "wb");
  if (file == nullptr) throw std::runtime_error("cannot write " + engine::FileError::Describe(errno, partial));
  bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  int error = errno;
  if (std::fclose(file) != 0 && written) {
    written = false;
    error = errno;
  }
  if (!written) {
    std::filesystem::remove(partial);
    throw std::runtime_error("cannot write " + engine::FileError::Describe(error, partial));
  }
  std::filesystem::rename(partial, path);
}

void CountLine() {
  QZResourceManager::luaScriptsCount += 1;
}

}  // namespace

void QZResourceManager::UpdateLuaScripts() {
  luaInitialized = false;
  luaScriptsCount = 0;
  luaScriptsDownloadCount = 0;
  if (HasInstance() && engine::Object::IsAlive(instance()->loadingText_Loading))
    instance()->loadingText_Loading->set_text(LUA_UPDATE);
  nextUpdateTime = engine::Time::Now() + std::chrono::seconds(1);
  // Apple builds skip the update when the flag file "DonwloadResource" is
  // empty; this build is for Android and always goes on.
  Coroutines::Start(UpdateLuaScriptsTask());
}

TaskBody QZResourceManager::UpdateLuaScriptsTask() {
  double started = engine::Time::realtimeSinceStartup();
  std::string listAddress = GetLuaPath("LuaScripts.dat");
  auto list = engine::WebRequest::Get(listAddress);
  engine::Debug::Log("Load " + listAddress);
  list->SendWebRequest();
  co_yield list;
  if (list->isNetworkError() || list->isHttpError()) {
    engine::Debug::LogError(listAddress + " : " + list->error());
    ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
    co_return;
  }
  const std::string body = list->text();
  list.reset();
  auto lines = LuaScriptList::SplitLines(body);
  luaScriptsDownloadCount = static_cast<float>(lines.size());
  RefreshLoading();
  for (std::string_view line : lines) {
    if (LuaScriptList::IsBlank(line)) {
      CountLine();
      RefreshLoading();
      continue;
    }
    auto download = PlanScriptLine(line);
    if (!download) continue;
    auto request = engine::WebRequest::Get(download->address);
    engine::Debug::Log("Update Lua : " + download->address);
    request->SendWebRequest();
    co_yield request;
    InstallScript(*download, *request);
  }
  co_yield engine::EndOfFrame();
  CollectGarbage();
  luaInitialized = true;
  engine::Debug::Log("Update All Lua Done !! Time = " + SecondsText(engine::Time::realtimeSinceStartup() - started));
}

std::optional<QZResourceManager::ScriptDownload> QZResourceManager::PlanScriptLine(std::string_view line) {
  LuaScriptList::Entry entry = LuaScriptList::ParseLine(line);
  if (std::string refused = engine::SafePath::Check(entry.path); !refused.empty()) {
    engine::Debug::LogError("Update Lua : refused \"" + entry.path + "\" of LuaScripts.dat: " + refused);
    return std::nullopt;
  }
  ScriptDownload download{engine::SafePath::Join(engine::Application::persistentDataPath(), entry.path), {},
                          entry.md5};
  if (std::filesystem::exists(download.localPath)) {
    if (entry.md5 && engine::Hash::ToHex(engine::Hash::MD5File(download.localPath)) == *entry.md5) {
      CountLine();
      RefreshLoading();
      return std::nullopt;
    }
    std::filesystem::remove(download.localPath);
  } else {
    std::filesystem::create_directories(download.localPath.parent_path());
  }
  // Built only for a download: the time stamp of the address is not free.
  download.address = GetLuaPath(entry.serverName);
  return download;
}

void QZResourceManager::InstallScript(const ScriptDownload& download, const engine::WebRequest& request) {
  if (request.isNetworkError() || request.isHttpError()) {
    engine::Debug::LogError(download.address + " : " + request.error());
    return;
  }
  const auto& bytes = request.data();
  if (!download.md5) {
    engine::Debug::LogError(download.address + " : LuaScripts.dat lists no MD5 for this script; it cannot be "
                            "checked and is not installed");
    return;
  }
  if (std::string arrived = Md5Text(bytes); !EqualIgnoringCase(arrived, *download.md5)) {
    engine::Debug::LogError(download.address + " : MD5 " + arrived + " of the downloaded script differs from the "
                            "listed " + *download.md5 + "; the script is not installed");
    return;
  }
  InstallFile(download.localPath, bytes);
  CountLine();
  RefreshLoading();
}

}  // namespace qz
