#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "engine/Debug.h"
#include "lua/binding/LuaFunctionRef.h"

namespace qz {

// The Lua listeners of a widget: no duplicates; a listener that raises an
// error ends that notification, and the error goes to the log.
class LuaListenerSet {
 public:
  void Add(LuaFunctionRef function) {
    if (std::find(listeners_.begin(), listeners_.end(), function) == listeners_.end())
      listeners_.push_back(std::move(function));
  }
  void Clear() { listeners_.clear(); }
  std::size_t size() const { return listeners_.size(); }

  template <class... A>
  void Notify(const std::string& who, const A&... args) const {
    auto listeners = listeners_;  // a listener may add or clear
    try {
      for (const auto& listener : listeners) listener.Call(args...);
    } catch (const std::exception& failure) {
      engine::Debug::LogError(who + ": listener failed: " + failure.what());
    }
  }

 private:
  std::vector<LuaFunctionRef> listeners_;
};

}  // namespace qz
