#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>

namespace engine {

class WebRequest;

// Web requests sent with at most maxRunning in flight. A request that ends
// sends the next queued one at once, on the transport's thread, so transfers
// follow each other without waiting for a frame; requests are handed back in
// the order they were added. At most maxRunning + maxWaiting requests are
// sent and not yet taken, which bounds the bodies held in memory. Dropping
// the pipeline aborts every request that is still running and sends no more.
//
//   RequestPipeline pipeline(4);
//   pipeline.Add(WebRequest::Get(url));
//   while (auto done = pipeline.TakeFinished()) Use(*done);
class RequestPipeline {
 public:
  explicit RequestPipeline(std::size_t maxRunning, std::size_t maxWaiting = 64);
  ~RequestPipeline();
  RequestPipeline(const RequestPipeline&) = delete;
  RequestPipeline& operator=(const RequestPipeline&) = delete;

  // Queues a request that has not been sent; it is sent as soon as there is room.
  void Add(std::shared_ptr<WebRequest> request);
  // The oldest request not yet taken, once it has ended; otherwise none.
  std::shared_ptr<WebRequest> TakeFinished();
  // Waits until the oldest request not yet taken has ended or the deadline
  // passes; true when it has ended.
  bool WaitForFinished(std::chrono::steady_clock::time_point deadline);
  // Requests added and not yet taken.
  std::size_t size() const;
  bool empty() const { return size() == 0; }

 private:
  struct State;
  // Sends queued requests while there is room (any thread).
  static void SendWhileRoom(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_;
};

}  // namespace engine
