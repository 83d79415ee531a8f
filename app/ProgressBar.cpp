/*
 * Draws the bar by polling: AfterFrame, called once per frame, sums the resource manager's
 * counters and rewrites a single terminal line in place. The member shown_ records whether a bar
 * is on that line, so it is wiped once, either when the work is done or in the destructor.
 */
#include "ProgressBar.h"

#include <unistd.h>

#include <cstdio>
#include <string>

#include "resources/QZResourceManager.h"

namespace {

using qz::QZResourceManager;

struct Totals {
  long long filesDone = 0, files = 0, bytesDone = 0, bytes = 0;
};

// The counters of every update the resource manager runs.
Totals CurrentTotals() {
  Totals totals;
  totals.filesDone = static_cast<long long>(QZResourceManager::luaScriptsCount + QZResourceManager::dataPackedCount) +
                     QZResourceManager::imageDecompressedCount() + QZResourceManager::decompressedCount();
  totals.files = static_cast<long long>(QZResourceManager::luaScriptsDownloadCount +
                                        QZResourceManager::dataPackedDownloadCount) +
                 QZResourceManager::imageTotalDecompressCount() + QZResourceManager::totalDecompressCount();
  totals.bytesDone = static_cast<long long>(QZResourceManager::imageDownloadSize()) + QZResourceManager::downloadedSize();
  totals.bytes =
      static_cast<long long>(QZResourceManager::imageTotalDownloadSize()) + QZResourceManager::totalDownloadSize();
  return totals;
}

}  // namespace

ProgressBar::ProgressBar() : terminal_(::isatty(STDERR_FILENO) == 1) {}

ProgressBar::~ProgressBar() {
  // Returns to the first column and erases to the end of the line, so later output starts on an
  // empty line.
  if (shown_) std::fputs("\r\033[K", stderr);
}

void ProgressBar::AfterFrame() {
  if (!terminal_) return;
  const auto now = std::chrono::steady_clock::now();
  if (now < nextDraw_) return;
  nextDraw_ = now + std::chrono::milliseconds(100);
  const Totals totals = CurrentTotals();
  // Either count lagging is enough, so the bar stays while bytes are still arriving even if all
  // files are counted as done.
  const bool updating = totals.filesDone < totals.files || totals.bytesDone < totals.bytes;
  if (!updating) {
    if (shown_) std::fputs("\r\033[K", stderr);
    shown_ = false;
    return;
  }
  constexpr int kWidth = 30;
  // Bytes can be pending before a file is counted; the test avoids dividing by zero and shows an
  // empty bar.
  const double share = totals.files > 0 ? static_cast<double>(totals.filesDone) / static_cast<double>(totals.files) : 0;
  // Rounds down: 7 of 20 files is 0.35, or 10.5 cells, drawn as 10.
  const int filled = static_cast<int>(share * kWidth);
  std::string bar = std::string(static_cast<std::size_t>(filled), '=') + std::string(kWidth - filled, ' ');
  std::fprintf(stderr, "\r\033[K[%s] %lld/%lld files, %.1f/%.1f MiB", bar.c_str(), totals.filesDone, totals.files,
               static_cast<double>(totals.bytesDone) / 1048576.0, static_cast<double>(totals.bytes) / 1048576.0);
  std::fflush(stderr);
  shown_ = true;
}
