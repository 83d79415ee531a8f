#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "lua/binding/LuaError.h"

struct lua_State;

namespace qz {

class LuaState;

// The libraries that downloaded scripts get: what the game needs, and
// nothing that reaches the operating system past the data folder.
//   removed     os.execute, os.tmpname, os.setlocale, io.popen, io.tmpfile,
//               package.loadlib, the C module searchers, ffi, jit.util,
//               jit.profile, jit.attach, every debug function except
//               traceback and getinfo
//   replaced    os.exit asks the host to quit (Application::Quit) and ends
//               the running chunk; os.getenv returns nil
//   confined    io.open, io.lines, io.input, io.output, os.remove, os.rename,
//               dofile and loadfile take a path inside the data folder, either
//               relative to it or absolute below it, and never follow a
//               symlink below it
//   text only   load, loadstring, loadfile, dofile and require compile source
//               text, never bytecode; require searches the host's search
//               folders only
// The host keeps what it took before (the FFI of the binding layer's
// number getters).
class LuaSandbox {
 public:
  static void Apply(LuaState& state, const std::filesystem::path& dataFolder);
  // Only the os.exit of the sandbox, for tools that keep the rest of the OS:
  // the host still cleans up when a script ends the run.
  static void InstallHostExit(LuaState& state);

  // The name relative to the data folder of a path a script gave (relative
  // to the data folder, or absolute below it), or nothing with the reason.
  struct Resolved {
    std::string relative;  // empty when refused
    std::string reason;
  };
  static Resolved Resolve(const std::filesystem::path& dataFolder, std::string_view given);

  // The status os.exit asked for since the last Apply (true 0, false 1,
  // default 0); nothing when no script called it.
  static std::optional<int> exitStatus();

  // The message of the error that os.exit raises to end the running chunk
  // (the host sees it as LuaExitRequest).
  static constexpr std::string_view kExitMessage = kLuaExitMessage;
};

}  // namespace qz
