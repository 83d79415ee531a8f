#pragma once

#include "engine/framework/Message.h"

namespace engine {

// A command run by the facade for a message name.
class FrameworkCommand {
 public:
  virtual ~FrameworkCommand() = default;
  virtual void Execute(const Message& message) = 0;
};

}  // namespace engine
