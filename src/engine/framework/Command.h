#pragma once

#include "engine/framework/Message.h"

namespace engine {

// A command run by the facade for a message name.
class Command {
 public:
  virtual ~Command() = default;
  virtual void Execute(const Message& message) = 0;
};

}  // namespace engine
