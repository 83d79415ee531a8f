/*
 * Runs queued jobs on one worker thread and returns their outcomes to the thread that calls
 * Update. A job moves from queued_ through Run, Execute and Download to finished_, carrying either
 * a result or an error text. mutex_ guards the hand-over at both ends, while the transfer and the
 * handlers run without it. Stop, reached from OnDestroy and the destructor, discards whatever has
 * not been handed back.
 */
#include "boot/ThreadManager.h"

#include "boot/NotiConst.h"
#include "download/DownloadLimits.h"
#include "engine/Debug.h"
#include "engine/SafeFile.h"
#include "engine/SafePath.h"
#include "engine/WebRequest.h"

namespace qz {

ThreadManager::~ThreadManager() { Stop(); }

void ThreadManager::SetDownloadRoot(std::filesystem::path root) { downloadRoot_ = std::move(root); }

void ThreadManager::AddEvent(ThreadEvent ev, Completion onCompleted, Failure onFailed) {
  std::lock_guard lock(mutex_);
  // The job takes its own copy of the root, so a later SetDownloadRoot affects only jobs added
  // after it.
  queued_.push_back(Job{std::move(ev), std::move(onCompleted), std::move(onFailed), downloadRoot_, {}, nullptr});
  // The thread is started by the first job, not by the constructor.
  if (!worker_.joinable()) worker_ = std::jthread([this](std::stop_token stop) { Run(stop); });
  wake_.notify_one();
}

void ThreadManager::Update() {
  std::vector<Job> finished;
  {
    std::lock_guard lock(mutex_);
    // Handlers run after the lock is released, so they may call AddEvent without deadlock.
    finished.swap(finished_);
  }
  for (Job& job : finished) {
    if (job.result) {
      if (job.onCompleted) job.onCompleted(*job.result);
    } else {
      engine::Debug::LogError("ThreadManager: " + job.ev.Key + " failed: " + job.error);
      if (job.onFailed) job.onFailed(job.error);
    }
  }
}

void ThreadManager::OnDestroy() { Stop(); }

void ThreadManager::Stop() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    queued_.clear();
    // Wakes a worker blocked in WaitForCompletion; otherwise the join below would last as long as
    // the transfer.
    if (inFlight_) inFlight_->Abort();
  }
  if (worker_.joinable()) {
    worker_.request_stop();
    worker_.join();
  }
  // Only after the join can no further job be added to finished_.
  std::lock_guard lock(mutex_);
  finished_.clear();
}

void ThreadManager::Run(std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(mutex_);
      // Returns false only when a stop is requested and the queue is empty, which is why Stop
      // clears the queue first.
      if (!wake_.wait(lock, stop, [&] { return !queued_.empty(); })) return;
      job = std::move(queued_.front());
      queued_.pop_front();
    }
    Execute(job);
    std::lock_guard lock(mutex_);
    if (stop.stop_requested()) return;
    finished_.push_back(std::move(job));
  }
}

void ThreadManager::Execute(Job& job) {
  try {
    if (job.ev.Key == NotiConst::UPDATE_DOWNLOAD) {
      Download(job);
    } else {
      job.error = "no job is named \"" + job.ev.Key + "\"";
    }
  } catch (const std::exception& e) {
    // An exception leaving the thread function would end the process, so it becomes the job's
    // error text.
    job.error = e.what();
  }
}

void ThreadManager::Download(Job& job) {
  const auto& params = job.ev.evParams;
  if (params.size() < 2 || !params[0].string() || !params[1].string())
    throw std::runtime_error("UpdateDownload needs the parameters [url, local path]");
  const std::string url = *params[0].string();
  const std::string file = *params[1].string();
  auto name = engine::SafeFile::NameBelow(job.root, file);
  if (!name || !engine::SafePath::IsSafeRelative(*name))
    throw std::runtime_error(file + " does not lie below the data folder " + job.root.generic_string());

  const DownloadLimits& limits = DownloadLimits::Current();
  auto target = std::make_shared<engine::SafeTemporaryFile>(job.root, *name,
                                                            engine::SafeTemporaryFile::Folders::CreateOnCommit);
  auto request = engine::WebRequest::GetToFile(url, target);
  request->set_maxBodyBytes(limits.maxRequestBytes);
  request->set_timeout(limits.fileDownloadTimeoutSeconds);
  {
    std::lock_guard lock(mutex_);
    // Covers a job taken from the queue before Stop ran but not yet sent: either Stop finds
    // inFlight_ and aborts it, or this check sees stopping_.
    if (stopping_) throw std::runtime_error("the worker is stopping");
    inFlight_ = request;
    request->SendWebRequest();  // under the lock, so that Stop's Abort always finds it sent
  }
  request->WaitForCompletion();
  {
    std::lock_guard lock(mutex_);
    inFlight_.reset();
  }
  if (!request->error().empty()) throw std::runtime_error(url + ": " + request->error());
  // Reached only without a transfer error; until then the data exists only under the temporary
  // name.
  target->Commit();
  job.result = std::make_unique<NotiData>(NotiConst::UPDATE_DOWNLOAD, LuaValue(file));
}

}  // namespace qz
