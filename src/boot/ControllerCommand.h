#pragma once

#include "engine/framework/Command.h"

namespace qz {

// Base of the host's commands; does nothing by itself.
class ControllerCommand : public engine::Command {
 public:
  void Execute(const engine::Message& /*message*/) override {}
};

}  // namespace qz
