#pragma once

#include "engine/framework/FrameworkCommand.h"

namespace qz {

// Base of the host's commands; does nothing by itself.
class ControllerCommand : public engine::FrameworkCommand {
 public:
  void Execute(const engine::Message& /*message*/) override {}
};

}  // namespace qz
