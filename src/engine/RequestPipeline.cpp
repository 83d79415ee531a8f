/*
 * Sends requests in the order they were added, under two limits, and hands them back in that
 * order. SendWhileRoom does the sending; it runs after Add, after TakeFinished and from each
 * completion handler, since each of these can bring new work or free room. The handlers share the
 * state but do not own it, so one may run after the pipeline is gone.
 */
#include "engine/RequestPipeline.h"

#include <algorithm>

#include "engine/WebRequest.h"

namespace engine {

// Shared with the completion handlers, which hold it weakly.
struct RequestPipeline::State {
  std::mutex mutex;
  std::condition_variable finished;
  std::size_t maxRunning = 1;
  std::size_t maxSent = 1;  // sent and not yet taken
  // Every request added and not taken, in order; the first `sent` of them
  // have been sent.
  std::deque<std::shared_ptr<WebRequest>> requests;
  std::size_t sent = 0;
  // Lowered when a transfer completes, whereas sent is lowered only when its request is taken.
  std::size_t running = 0;
  bool closed = false;

  // The test of sent comes first because front() must not be called on an empty deque.
  bool HeadEnded() const { return closed || (sent > 0 && requests.front()->isDone()); }
};

RequestPipeline::RequestPipeline(std::size_t maxRunning, std::size_t maxWaiting) : state_(std::make_shared<State>()) {
  // With a limit of zero nothing would ever be sent.
  state_->maxRunning = std::max<std::size_t>(maxRunning, 1);
  // With 4 running and 64 waiting the limit is 68, so one slow request at the head stops further
  // sending once 67 later ones have been sent.
  state_->maxSent = state_->maxRunning + maxWaiting;
}

RequestPipeline::~RequestPipeline() {
  std::lock_guard lock(state_->mutex);
  state_->closed = true;
  for (std::size_t i = 0; i < state_->sent; ++i)
    if (!state_->requests[i]->isDone()) state_->requests[i]->Abort();
  state_->requests.clear();
  state_->sent = 0;
}

void RequestPipeline::Add(std::shared_ptr<WebRequest> request) {
  {
    std::lock_guard lock(state_->mutex);
    state_->requests.push_back(std::move(request));
  }
  SendWhileRoom(state_);
}

std::shared_ptr<WebRequest> RequestPipeline::TakeFinished() {
  std::shared_ptr<WebRequest> taken;
  {
    std::lock_guard lock(state_->mutex);
    // Only the head counts: a second request that ends first stays queued until the first has been
    // taken.
    if (state_->sent == 0 || !state_->requests.front()->isDone()) return nullptr;
    taken = std::move(state_->requests.front());
    state_->requests.pop_front();
    --state_->sent;
  }
  // Called after the lock is released, because SendWhileRoom locks the same mutex.
  SendWhileRoom(state_);
  return taken;
}

bool RequestPipeline::WaitForFinished(std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(state_->mutex);
  // With nothing queued there is no request to wait for, so this returns at once and does not
  // sleep until the deadline.
  if (state_->requests.empty()) return false;
  return state_->finished.wait_until(lock, deadline, [this] { return state_->HeadEnded(); }) && !state_->closed;
}

std::size_t RequestPipeline::size() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests.size();
}

void RequestPipeline::SendWhileRoom(const std::shared_ptr<State>& state) {
  for (;;) {
    std::shared_ptr<AsyncOperation> operation;
    {
      std::lock_guard lock(state->mutex);
      bool room = state->running < state->maxRunning && state->sent < state->maxSent;
      if (state->closed || state->sent == state->requests.size() || !room) return;
      // Sent under the lock, so that the destructor never aborts a request
      // that is half sent.
      operation = state->requests[state->sent]->SendWebRequest();
      ++state->sent;
      ++state->running;
    }
    std::weak_ptr<State> weak = state;
    // Registered outside the lock: the handler takes the same mutex and would deadlock if it ran
    // during this call.
    operation->OnCompleted([weak](AsyncOperation&) {
      std::shared_ptr<State> alive = weak.lock();
      if (!alive) return;
      {
        std::lock_guard lock(alive->mutex);
        --alive->running;
      }
      alive->finished.notify_all();
      SendWhileRoom(alive);
    });
  }
}

}  // namespace engine
