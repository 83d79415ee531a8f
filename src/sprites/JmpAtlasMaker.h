#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "engine/Component.h"
#include "sprites/AtlasRect.h"
#include "sprites/VKColor.h"
#include "sprites/atlaspack/ImagePacker.h"

namespace qz {

class Jmp;

// Turns composed characters into atlas pixels and frame rectangles off the
// main thread: each request packs on a worker thread of its own (at most one
// running per processor, the rest wait for a free one), and the results are
// handed back on the main thread, at most one a frame, in request order.
class JmpAtlasMaker final : public engine::Behaviour {
 public:
  // (width, height, format, rawData, atlasRects)
  using AtlasCallback = std::function<void(int, int, int, const std::vector<std::uint8_t>&,
                                           std::shared_ptr<const AtlasRectTable>)>;

  struct AtlasRequest {
    static constexpr bool requirePOT = true;
    static constexpr bool requireSquare = false;
    static constexpr int format = 7;  // RGB565

    AtlasRequest(std::shared_ptr<const Jmp> jmp, ColorTable colorTable, AtlasCallback callback,
                 std::optional<std::vector<int>> actions);
    ~AtlasRequest();  // waits for the worker
    AtlasRequest(const AtlasRequest&) = delete;
    AtlasRequest& operator=(const AtlasRequest&) = delete;

    void Start();
    bool started() const { return worker.joinable() || finished; }
    bool isDone() const { return done.load(std::memory_order_acquire); }
    // The packing step (worker thread): writes only this request.
    void Pack();
    // Hands the result to the callback (main thread).
    void Complete();

    std::shared_ptr<const Jmp> jmp;
    ColorTable colorTable;
    std::optional<std::vector<int>> actions;
    AtlasCallback callback;
    std::optional<atlaspack::ImagePacker::AtlasInfo> outputAtlas;
    std::shared_ptr<AtlasRectTable> atlasRects;
    std::atomic<bool> done{false};
    std::thread worker;
    bool finished = false;  // worker joined
  };

  // The one maker, on a scene object "JmpAtlasMaker" made at first use.
  static JmpAtlasMaker* instance();
  // Queues a request; nothing happens without a picture with animations or
  // a callback. No colour table: the picture's own. The picture and the
  // table must not change until the callback.
  static void GenerateAtlas(std::shared_ptr<const Jmp> jmp, const std::optional<ColorTable>& colorTable,
                            AtlasCallback callback, const std::optional<std::vector<int>>& actions);
  // Whether some action a has a <= animationId < a + span(a).
  static bool CheckShowAction(int animationId, const std::vector<int>& actions);
  // Running workers at most (the processor count).
  static int MaxRunningWorkers();

  void Update() override;
  void OnDestroy() override;

  std::size_t pendingCount() const { return atlasRequests.size(); }
  int runningWorkers() const { return runningWorkers_; }

 private:
  void Queue(std::unique_ptr<AtlasRequest> request);
  void JoinFinishedWorkers();
  void StartWaitingWorkers();

  std::deque<std::unique_ptr<AtlasRequest>> atlasRequests;
  int runningWorkers_ = 0;
  // The pixel memory of the last atlas handed on, given to the next request
  // to start (main thread only): a new atlas then needs no new pages.
  std::vector<std::uint8_t> spareAtlasMemory_;
  static inline std::weak_ptr<JmpAtlasMaker> instance_;
};

}  // namespace qz
