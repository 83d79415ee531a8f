#pragma once

#include "engine/framework/FrameworkBehaviour.h"
#include "engine/framework/Message.h"

namespace qz {

// Base of the framework's views.
class View : public engine::FrameworkBehaviour {
 public:
  virtual void OnMessage(const engine::Message& /*message*/) {}
};

}  // namespace qz
