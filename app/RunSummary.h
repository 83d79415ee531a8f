#pragma once

#include <chrono>
#include <mutex>
#include <string>
#include <string_view>

// The end-of-run summary of `qzclient run` (at --log-level info): the
// resource version, per update the files checked, fetched and failed, the
// bytes the loaders fetched, the errors logged and the time. Counts come from
// the resource manager's counters and the log's fixed texts ("Update Lua : ",
// "Update Data : ", "Download Done : ", "Decompress Done : "); it watches the
// log from construction on.
class RunSummary {
 public:
  RunSummary();
  ~RunSummary();
  RunSummary(const RunSummary&) = delete;
  RunSummary& operator=(const RunSummary&) = delete;

  // After every frame, on the main thread: follows the loaders' byte
  // counters, which start again at 0 with each batch.
  void AfterFrame();
  // One line, without a newline, after frames frames.
  std::string Line(int frames) const;

 private:
  // Bytes a loader's counter has counted over its batches.
  struct BatchBytes {
    long long finished = 0;  // of the batches before the current one
    long long current = 0;
    void Sample(long long value);
    long long total() const { return finished + current; }
  };

  void Count(std::string_view message);

  int listener_ = 0;
  std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
  mutable std::mutex mutex_;  // the loaders log from the transport's threads
  BatchBytes packedBytes_, webBytes_;
  int scriptsFetched_ = 0, dataFetched_ = 0, downloads_ = 0, decompressed_ = 0, errors_ = 0;
};
