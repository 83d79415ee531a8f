#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "boot/EventCommand.h"
#include "lua/Manager.h"

namespace qz {

// The framework's socket client manager, as far as start-up needs it:
// OnInit calls the script function Network.Start; server events queued with
// AddEvent (from any thread) are dispatched on the main thread, one
// "DispatchMessage" message each, on the next frame.
class NetworkManager final : public Manager {
 public:
  void OnInit();
  void Unload();
  void AddEvent(std::int32_t key, std::shared_ptr<DataBuffer> buffer);
  void Update() override;

 private:
  std::mutex mutex_;
  std::vector<ServerEvent> events_;
};

}  // namespace qz
