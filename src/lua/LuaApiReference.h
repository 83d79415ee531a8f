#pragma once

#include <string>
#include <vector>

#include "lua/binding/BindingRegistry.h"

namespace qz {

// The reference of the Lua binding surface as Markdown, written from what
// the binding registry holds: every class with its methods, properties
// (read-only or read-write) and static members, every enumeration with its
// values. docs/lua-api.md is this text (`qzclient lua --api`).
class LuaApiReference {
 public:
  static std::string Markdown(const std::vector<ClassSummary>& classes);
};

}  // namespace qz
