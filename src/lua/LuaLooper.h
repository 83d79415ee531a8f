#pragma once

#include "engine/Component.h"

namespace qz {

class LuaTasks;

// The per-frame pump of the Lua state: resumes the Lua tasks whose waits are
// over, once per frame.
class LuaLooper final : public engine::Behaviour {
 public:
  void SetTasks(LuaTasks* tasks) { tasks_ = tasks; }
  void Update() override;

 private:
  LuaTasks* tasks_ = nullptr;
};

}  // namespace qz
