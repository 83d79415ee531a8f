#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace qz {

// An error raised by Lua code that reached the host; the message carries the
// Lua error text followed by its traceback.
class LuaError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The error with which a script's os.exit ends the running chunk, once it has
// asked the host to quit.
inline constexpr std::string_view kLuaExitMessage = "os.exit: the script asked the host to quit";

// A chunk that os.exit ended: the application is quitting; not a failure.
class LuaExitRequest : public LuaError {
 public:
  using LuaError::LuaError;
};

// A call from Lua that the binding layer refused: wrong arguments, a read-only
// member, a destroyed object. Raised back into Lua as a Lua error.
class BindingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace qz
