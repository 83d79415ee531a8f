#pragma once

#include "boot/ControllerCommand.h"

namespace qz {

// The socket client's message command ("DispatchMessage"): hands a server
// event (a ServerEvent body) to the script function Network.OnSocket(key, buffer).
class SocketCommand final : public ControllerCommand {
 public:
  void Execute(const engine::Message& message) override;
};

}  // namespace qz
