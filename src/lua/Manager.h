#pragma once

#include "engine/framework/FrameworkBehaviour.h"

namespace qz {

// Base of the host's framework managers; its per-start and per-frame steps
// do nothing.
class Manager : public engine::FrameworkBehaviour {
 public:
  void Start() override {}
  void Update() override {}
};

}  // namespace qz
