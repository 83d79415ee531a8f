/*
 * Ticks the Lua tasks once per Update; without tasks it does nothing.
 */
#include "lua/LuaLooper.h"

#include "lua/LuaTasks.h"

namespace qz {

void LuaLooper::Update() {
  if (tasks_) tasks_->Tick();
}

}  // namespace qz
