#pragma once

#include <stdexcept>
#include <string>

namespace qz {

// An error raised by Lua code that reached the host; the message carries the
// Lua error text followed by its traceback.
class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A call from Lua that the binding layer refused: wrong arguments, a read-only
// member, a destroyed object. Raised back into Lua as a Lua error.
class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qz
