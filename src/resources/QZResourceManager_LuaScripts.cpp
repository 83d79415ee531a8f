// The Lua script update: the list "LuaScripts.dat" against the scripts on
// the device, fetching every missing or changed one.
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "download/DownloadLimits.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/Hash.h"
#include "engine/Md5Stream.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "engine/ui/Text.h"
#include "resources/LuaScriptList.h"
#include "resources/QZResourceManager.h"
#include "tasks/Coroutines.h"

namespace qz {
namespace {

constexpr const char* kListName = "LuaScripts.dat";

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

void LogSkippedLine(std::size_t lineNumber, const std::string& why) {
  engine::Debug::LogError(std::string(kListName) + " line " + std::to_string(lineNumber) + " skipped: " +
                          engine::Debug::Escape(why));
}

// The MD5 of the arrived body, read back from its temporary file.
std::string Md5OfTemporary(const engine::SafeTemporaryFile& file) {
  engine::Md5Stream md5;
  std::uint8_t piece[1 << 16];
  for (std::uint64_t done = 0; done < file.length();) {
    ssize_t got = ::pread(file.fd(), piece, sizeof piece, static_cast<off_t>(done));
    if (got <= 0) throw std::runtime_error("cannot read back " + file.temporaryPath().string());
    md5.Update(std::span(piece, static_cast<std::size_t>(got)));
    done += static_cast<std::uint64_t>(got);
  }
  return engine::Hash::ToHex(md5.Final());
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
  std::string listAddress = GetLuaPath(kListName);
  auto list = DownloadLimits::GetListing(listAddress);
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
  for (std::size_t index = 0; index < lines.size(); ++index) {
    std::string_view line = lines[index];
    if (LuaScriptList::IsBlank(line)) {
      CountLine();
      RefreshLoading();
      continue;
    }
    auto download = PlanScriptLine(index + 1, line);
    if (!download) continue;
    auto request = FetchScript(*download);
    co_yield request;
    InstallScript(index + 1, *download, *request);
  }
  co_yield engine::EndOfFrame();
  CollectGarbage();
  luaInitialized = true;
  engine::Debug::Log("Update All Lua Done !! Time = " + SecondsText(engine::Time::realtimeSinceStartup() - started));
}

std::optional<QZResourceManager::ScriptDownload> QZResourceManager::PlanScriptLine(std::size_t lineNumber,
                                                                                   std::string_view line) {
  try {
    return PlanScriptDownload(line);
  } catch (const std::exception& failure) {
    LogSkippedLine(lineNumber, failure.what());
    return std::nullopt;
  }
}

// Throws with the reason when the line cannot be used.
std::optional<QZResourceManager::ScriptDownload> QZResourceManager::PlanScriptDownload(std::string_view line) {
  const DownloadLimits& limits = DownloadLimits::Current();
  if (std::string tooLong = limits.CheckLine(line); !tooLong.empty()) throw std::runtime_error(tooLong);
  LuaScriptList::Entry entry = LuaScriptList::ParseLine(line);
  if (!entry.md5 || entry.md5->empty()) throw std::runtime_error("\"" + entry.path + "\" has no MD5 field");
  if (std::string refused = engine::SafePath::Check(entry.path); !refused.empty())
    throw std::runtime_error("refused \"" + entry.path + "\": " + refused);
  if (std::string tooLong = limits.CheckName(entry.path); !tooLong.empty())
    throw std::runtime_error("\"" + entry.path.substr(0, 64) + "...\": " + tooLong);
  const std::filesystem::path& root = engine::Application::persistentDataPath();
  if (engine::SafeFile::FileSize(root, entry.path)) {
    if (engine::Hash::ToHex(engine::Hash::MD5File(root / entry.path)) == *entry.md5) {
      CountLine();
      RefreshLoading();
      return std::nullopt;
    }
  }
  // The old copy stays until a verified new one replaces it. Built only for a
  // download: the time stamp of the address is not free.
  auto file = std::make_shared<engine::SafeTemporaryFile>(root, entry.path,
                                                          engine::SafeTemporaryFile::Folders::CreateOnCommit);
  return ScriptDownload{entry.path, GetLuaPath(entry.serverName), *entry.md5, std::move(file)};
}

std::shared_ptr<engine::WebRequest> QZResourceManager::FetchScript(const ScriptDownload& download) {
  auto request = engine::WebRequest::GetToFile(download.address, download.file);
  request->set_maxBodyBytes(DownloadLimits::Current().maxScriptBytes);
  engine::Debug::Log("Update Lua : " + download.address);
  request->SendWebRequest();
  return request;
}

void QZResourceManager::InstallScript(std::size_t lineNumber, const ScriptDownload& download,
                                      const engine::WebRequest& request) {
  if (request.isNetworkError() || request.isHttpError()) {
    engine::Debug::LogError(download.address + " : " + request.error());
    return;
  }
  try {
    if (std::string arrived = Md5OfTemporary(*download.file); !EqualIgnoringCase(arrived, download.md5)) {
      engine::Debug::LogError(download.address + " : MD5 " + arrived + " of the downloaded script differs from the "
                              "listed " + engine::Debug::Escape(download.md5) + "; the script is not installed");
      return;
    }
    download.file->Commit();
  } catch (const std::exception& failure) {
    LogSkippedLine(lineNumber, failure.what());
    return;
  }
  CountLine();
  RefreshLoading();
}

}  // namespace qz
