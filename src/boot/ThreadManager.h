#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "boot/NotiData.h"
#include "boot/ThreadEvent.h"
#include "lua/Manager.h"

namespace engine {
class WebRequest;
}

namespace qz {

// The framework's worker thread for file jobs, registered as "ThreadManager".
// Jobs run one at a time, in order, on a thread of its own; each job's outcome
// is handed back on the main thread, in the manager's Update: the completion
// handler gets the job's NotiData, the failure handler the reason it failed.
//
// The one job is "UpdateDownload" with evParams [url, local path]: it fetches
// the address into the local path, which must lie below the folder given to
// SetDownloadRoot, and reports NotiData "UpdateDownload" with the local path.
// The transfer is bounded (DownloadLimits: maxRequestBytes for the body,
// fileDownloadTimeoutSeconds for the whole transfer, plus the transport's
// connect time-out and low-speed limit), is written under a temporary name
// that never follows a symbolic link, and only replaces the file once it
// has arrived whole.
class ThreadManager final : public Manager {
 public:
  using Completion = std::function<void(const NotiData& data)>;
  using Failure = std::function<void(const std::string& error)>;

  ~ThreadManager() override;

  // The folder every downloaded file must lie below.
  void SetDownloadRoot(std::filesystem::path root);
  void AddEvent(ThreadEvent ev, Completion onCompleted, Failure onFailed = {});

  // Hands finished jobs back, oldest first.
  void Update() override;
  // Ends the job in flight and stops the thread; nothing more is handed back.
  void OnDestroy() override;

 private:
  struct Job {
    ThreadEvent ev;
    Completion onCompleted;
    Failure onFailed;
    std::filesystem::path root;
    std::string error;  // set by the worker when the job failed
    std::unique_ptr<NotiData> result;
  };

  void Run(std::stop_token stop);
  void Execute(Job& job);
  void Download(Job& job);
  void Stop();

  std::filesystem::path downloadRoot_;

  std::mutex mutex_;  // guards every field below
  std::condition_variable_any wake_;
  std::deque<Job> queued_;
  std::vector<Job> finished_;
  std::shared_ptr<engine::WebRequest> inFlight_;
  bool stopping_ = false;
  std::jthread worker_;  // last: stopped and joined before the fields go
};

}  // namespace qz
