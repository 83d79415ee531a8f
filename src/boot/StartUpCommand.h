#pragma once

#include "boot/ControllerCommand.h"

namespace qz {

// Run once by the "StartUp" message: registers the socket message command
// and creates the managers "LuaManager", "NetworkManager",
// "ObjectPoolManager" and "GameManager", in this order.
class StartUpCommand final : public ControllerCommand {
 public:
  void Execute(const engine::Message& message) override;
};

}  // namespace qz
