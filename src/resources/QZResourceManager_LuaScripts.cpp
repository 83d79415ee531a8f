// The Lua script update: the list "LuaScripts.dat" against the scripts on
// the device, fetching every missing or changed one.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <fstream>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include "download/DownloadLimits.h"
#include "engine/Application.h"
#include "engine/Debug.h"
#include "engine/FileError.h"
#include "engine/FileHashPool.h"
#include "engine/Hash.h"
#include "engine/Md5Stream.h"
#include "engine/RequestPipeline.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/TextTools.h"
#include "engine/Time.h"
#include "engine/WebRequest.h"
#include "engine/ui/Text.h"
#include "download/ProjectSetting.h"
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

// The hash of the file, waited for as long as the frame's budget lasts. When
// it is not there yet, the wait lasts until a whole slice of files after it
// has been hashed too: the task then checks them in one go instead of
// sleeping and waking up for each file.
bool WaitForHash(const engine::FileHashPool::Batch& batch, std::size_t index) {
  constexpr std::size_t kSlice = 32;
  if (batch.IsReady(index)) return true;
  const auto deadline = Coroutines::CostDeadline();
  batch.WaitFor(std::min(index + kSlice, batch.size()) - 1, deadline);
  return batch.WaitFor(index, deadline);
}

void CountLine() {
  QZResourceManager::luaScriptsCount += 1;
}

// The digest as 32 upper-case hexadecimal digits equals the text, exactly.
bool HexEquals(const engine::Hash::Md5Digest& digest, std::string_view text) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  if (text.size() != digest.size() * 2) return false;
  for (std::size_t i = 0; i < digest.size(); ++i)
    if (text[2 * i] != kDigits[digest[i] >> 4] || text[2 * i + 1] != kDigits[digest[i] & 0x0F]) return false;
  return true;
}

// The list's lines are views of the request's body, which the task keeps
// until its end: the list is held once.
std::string_view BodyText(const engine::WebRequest& request) {
  const auto& bytes = request.data();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

}  // namespace

// The local copies of the listed scripts, hashed on the hash pool while the
// task goes through the list. The names go to the pool in pieces as the list
// is read, so that hashing starts with the first piece instead of after the
// whole list. hashIndex: the line's place among the hashed names, none for a
// blank or refused line; name n is file n % kPiece of batch n / kPiece.
struct QZResourceManager::ScriptCheck {
  static constexpr std::size_t kPiece = 1024;
  std::vector<std::optional<std::size_t>> hashIndex;
  std::vector<std::shared_ptr<engine::FileHashPool::Batch>> batches;

  const engine::FileHashPool::Batch& BatchOf(std::size_t index) const { return *batches[index / kPiece]; }
};

QZResourceManager::ScriptCheck QZResourceManager::StartScriptCheck(const std::vector<std::string_view>& lines) {
  ScriptCheck check;
  std::vector<std::string> names;
  std::size_t hashed = 0;
  auto handOver = [&] {
    check.batches.push_back(
        engine::FileHashPool::Shared().HashFiles(engine::Application::persistentDataPath(), std::move(names)));
    names = {};
  };
  check.hashIndex.reserve(lines.size());
  for (std::string_view line : lines) {
    std::optional<std::size_t> index;
    if (!LuaScriptList::IsBlank(line)) {
      std::string_view path = LuaScriptList::SplitFields(line).path;
      if (engine::SafePath::IsSafeRelative(path)) {
        index = hashed++;
        names.emplace_back(path);
        if (names.size() == ScriptCheck::kPiece) handOver();
      }
    }
    check.hashIndex.push_back(index);
  }
  if (!names.empty()) handOver();
  return check;
}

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
  if (!Coroutines::EndsWithinCostTime(*list->SendWebRequest())) co_yield list;
  if (list->isNetworkError() || list->isHttpError()) {
    engine::Debug::LogError(listAddress + " : " + list->error());
    ShowErrorMsg(ERRORTEXT_CONTENT_PACK);
    co_return;
  }
  const std::vector<std::string_view> lines = engine::TextTools::SplitLines(BodyText(*list));
  luaScriptsDownloadCount = static_cast<float>(lines.size());
  RefreshLoading();

  // Lines are checked in order as their hashes arrive, and changed scripts
  // are fetched a few at a time meanwhile; the task goes on in the same frame
  // while the frame's budget lasts.
  ScriptCheck check = StartScriptCheck(lines);
  engine::RequestPipeline downloads(static_cast<std::size_t>(ProjectSetting::LuaScriptTransfers()));
  std::deque<ScriptDownload> fetching;
  std::size_t next = 0;
  for (;;) {
    InstallFinishedScripts(downloads, fetching);
    for (bool first = true; next < lines.size() && (first || Coroutines::WithinCostTime()); first = false) {
      if (!CheckScriptLine(check, lines, next, downloads, fetching)) break;
      ++next;
    }
    if (next == lines.size() && fetching.empty()) break;
    bool allChecked = next == lines.size();
    if (allChecked && Coroutines::WithinCostTime() && downloads.WaitForFinished(Coroutines::CostDeadline())) continue;
    co_yield nullptr;
  }
  co_yield engine::EndOfFrame();
  CollectGarbage();
  luaInitialized = true;
  engine::Debug::Log("Update All Lua Done !! Time = " + SecondsText(engine::Time::realtimeSinceStartup() - started));
}

// Throws with the reason when the line cannot be used. The fields stay views
// of the line: a script that is up to date costs no copy of its name.
LuaScriptList::Fields QZResourceManager::CheckedScriptEntry(std::string_view line) {
  const DownloadLimits& limits = DownloadLimits::Current();
  if (std::string tooLong = limits.CheckLine(line); !tooLong.empty()) throw std::runtime_error(tooLong);
  LuaScriptList::Fields entry = LuaScriptList::SplitFields(line);
  const std::string_view path = entry.path;
  if (!entry.md5 || entry.md5->empty()) throw std::runtime_error("\"" + std::string(path) + "\" has no MD5 field");
  if (std::string refused = engine::SafePath::Check(path); !refused.empty())
    throw std::runtime_error("refused \"" + std::string(path) + "\": " + refused);
  if (std::string tooLong = limits.CheckName(path); !tooLong.empty())
    throw std::runtime_error("\"" + std::string(path.substr(0, 64)) + "...\": " + tooLong);
  return entry;
}

bool QZResourceManager::CheckScriptLine(const ScriptCheck& check, const std::vector<std::string_view>& lines,
                                        std::size_t lineIndex, engine::RequestPipeline& downloads,
                                        std::deque<ScriptDownload>& fetching) {
  std::string_view line = lines[lineIndex];
  const std::size_t lineNumber = lineIndex + 1;
  if (LuaScriptList::IsBlank(line)) {
    CountLine();
    RefreshLoading();
    return true;
  }
  LuaScriptList::Fields entry;
  try {
    entry = CheckedScriptEntry(line);
  } catch (const std::exception& refused) {
    LogSkippedLine(lineNumber, refused.what());
    return true;
  }
  if (!check.hashIndex[lineIndex]) {
    LogSkippedLine(lineNumber, "refused \"" + std::string(entry.path) + "\"");
    return true;
  }
  const std::size_t hashIndex = *check.hashIndex[lineIndex];
  const engine::FileHashPool::Batch& batch = check.BatchOf(hashIndex);
  if (!WaitForHash(batch, hashIndex % ScriptCheck::kPiece)) return false;
  const engine::FileHashPool::Result& local = batch.result(hashIndex % ScriptCheck::kPiece);
  const std::filesystem::path& root = engine::Application::persistentDataPath();
  if (local.outcome == engine::FileHashPool::Outcome::Failed) {
    // A folder where the file belongs, a file where a folder belongs, a link:
    // the confined file layer says which.
    std::string why = local.error;
    try {
      engine::SafeFile::FileSize(root, entry.path);
    } catch (const std::exception& refused) {
      why = refused.what();
    }
    LogSkippedLine(lineNumber, why);
    return true;
  }
  if (local.outcome == engine::FileHashPool::Outcome::Hashed && HexEquals(local.md5, *entry.md5)) {
    CountLine();
    RefreshLoading();
    return true;
  }
  try {
    // The old copy stays until a verified new one replaces it. Built only for
    // a download: the time stamp of the address is not free.
    auto file = std::make_shared<engine::SafeTemporaryFile>(root, entry.path,
                                                            engine::SafeTemporaryFile::Folders::CreateOnCommit);
    ScriptDownload download{std::string(entry.path), GetLuaPath(std::string(entry.serverName)), std::string(*entry.md5),
                            std::move(file), lineNumber};
    downloads.Add(NewScriptRequest(download));
    fetching.push_back(std::move(download));
  } catch (const std::exception& failure) {
    LogSkippedLine(lineNumber, failure.what());
  }
  return true;
}

void QZResourceManager::InstallFinishedScripts(engine::RequestPipeline& downloads,
                                               std::deque<ScriptDownload>& fetching) {
  // At least one per pass, so that a frame whose budget is gone before the
  // task runs still makes progress.
  for (bool first = true; !fetching.empty() && (first || Coroutines::WithinCostTime()); first = false) {
    std::shared_ptr<engine::WebRequest> request = downloads.TakeFinished();
    if (!request) return;
    InstallScript(fetching.front().lineNumber, fetching.front(), *request);
    fetching.pop_front();
  }
}

// The request of one changed script, for the download pipeline to send.
std::shared_ptr<engine::WebRequest> QZResourceManager::NewScriptRequest(const ScriptDownload& download) {
  auto request = engine::WebRequest::GetToFile(download.address, download.file);
  request->set_maxBodyBytes(DownloadLimits::Current().maxScriptBytes);
  engine::Debug::Log("Update Lua : " + download.address);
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
