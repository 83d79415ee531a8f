#pragma once

#include <string>

#include "lua/binding/LuaValue.h"

namespace qz {

// The result of a thread event: its name and one value.
class NotiData {
 public:
  NotiData(std::string name, LuaValue param) : evName(std::move(name)), evParam(std::move(param)) {}

  std::string evName;
  LuaValue evParam;
};

}  // namespace qz
