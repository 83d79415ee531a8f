#pragma once

#include <cstdint>
#include <memory>

#include "boot/ControllerCommand.h"

namespace qz {

class DataBuffer;

// The body of a server event: its key and its buffer.
struct ServerEvent {
  std::int32_t key = 0;
  std::shared_ptr<DataBuffer> buffer;
};

// Forwards one server event (a ServerEvent body) to the Lua function
// EventManager.OnEvent(key, buffer); a message without a body calls nothing.
class EventCommand final : public ControllerCommand {
 public:
  void Execute(const engine::Message& message) override;
};

}  // namespace qz
