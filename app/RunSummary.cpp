/*
 * Gathers the figures for the closing line of a run. A log listener counts errors and recognised
 * info messages under a mutex, because it can be called from several threads. The byte totals are
 * sampled from the resource manager after each frame, and the remaining figures are read from it
 * when the line is built.
 */
#include "RunSummary.h"

#include <cstdio>

#include "engine/Debug.h"
#include "resources/QZResourceManager.h"

namespace {

using qz::QZResourceManager;

// substr shortens to what is there, so a text shorter than the prefix compares unequal instead of
// throwing.
bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The manager's counters are floats; the cast prints 12.0 as "12" instead of "12.000000".
std::string Whole(float count) { return std::to_string(static_cast<long long>(count)); }

}  // namespace

RunSummary::RunSummary() {
  listener_ = engine::Debug::AddListener([this](engine::LogType type, std::string_view message) {
    std::lock_guard lock(mutex_);
    if (type == engine::LogType::Error || type == engine::LogType::Exception) ++errors_;
    else if (type == engine::LogType::Info) Count(message);
  });
}

RunSummary::~RunSummary() { engine::Debug::RemoveListener(listener_); }

// Runs with mutex_ already held by the listener and must not lock it again, as std::mutex is not
// recursive.
void RunSummary::Count(std::string_view message) {
  if (StartsWith(message, "Update Lua : ")) ++scriptsFetched_;
  else if (StartsWith(message, "Update Data : ")) ++dataFetched_;
  else if (StartsWith(message, "Download Done : ")) ++downloads_;
  else if (StartsWith(message, "Decompress Done : ")) ++decompressed_;
}

void RunSummary::BatchBytes::Sample(long long value) {
  // A drop is the only sign of a new batch. Samples 500, 800, 200 leave finished at 800 and
  // current at 200, a total of 1000.
  if (value < current) finished += current;  // a new batch started
  current = value;
}

void RunSummary::AfterFrame() {
  packedBytes_.Sample(QZResourceManager::imageDownloadSize());
  webBytes_.Sample(QZResourceManager::downloadedSize());
}

std::string RunSummary::Line(int frames) const {
  std::lock_guard lock(mutex_);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  const float scriptsListed = QZResourceManager::luaScriptsDownloadCount;
  // Failures are the listed scripts minus the counted ones, 120 - 118 = 2 for instance. Until
  // luaInitialized is set the difference would include scripts still pending, so 0 is used.
  const float scriptsFailed = QZResourceManager::luaInitialized ? scriptsListed - QZResourceManager::luaScriptsCount : 0;
  const long long bytes = packedBytes_.total() + webBytes_.total();
  char time[32];
  std::snprintf(time, sizeof time, "%.2f s", seconds);
  return "resource version " + (QZResourceManager::resourceVersion.empty() ? "none" : QZResourceManager::resourceVersion) +
         "; scripts: " + Whole(scriptsListed) + " checked, " + std::to_string(scriptsFetched_) + " fetched, " +
         Whole(scriptsFailed) + " failed; data: " + Whole(QZResourceManager::dataPackedDownloadCount) + " checked, " +
         std::to_string(dataFetched_) + " fetched; packs and bundles: " + std::to_string(downloads_) + " fetched (" +
         std::to_string(bytes) + " bytes), " + std::to_string(decompressed_) + " decompressed; " +
         std::to_string(errors_) + " errors logged; " + std::to_string(frames) + " frames in " + time;
}
