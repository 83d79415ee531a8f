#pragma once

#include "lua/Manager.h"

namespace qz {

// The framework manager "GameManager". Its creation step keeps the
// framework object across scene loads, keeps the screen awake, caps the frame
// rate at 30 and marks the framework initialised.
class GameManager final : public Manager {
 public:
  static inline bool initialize = false;

  void Awake() override;

 private:
  void Init();
};

}  // namespace qz
