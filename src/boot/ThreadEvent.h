#pragma once

#include <string>
#include <vector>

#include "lua/binding/LuaValue.h"

namespace qz {

// A job for the framework's worker thread: its name and its parameters.
struct ThreadEvent {
  std::string Key;
  std::vector<LuaValue> evParams;
};

}  // namespace qz
