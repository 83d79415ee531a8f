#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lua/LuaLoader.h"
#include "lua/Manager.h"
#include "lua/binding/LuaState.h"

namespace qz {

class LuaLooper;
class LuaTasks;

// Owns the client's one Lua virtual machine: creates it with the native
// libraries, binds the host classes, points it at the script folder, runs
// script files and calls script functions by dotted name.
class LuaManager : public Manager {
 public:
  // Registers the host classes into a fresh state; installed by the program
  // (the set of bindings lives above this layer).
  using BindingInstaller = std::function<void(BindingRegistry&)>;
  static void SetBindingInstaller(BindingInstaller installer);
  // Where the next Initialize reads scripts from (LuaLoader.beZip); the
  // framework copies AppConst.LuaBundleMode here.
  static void SetBundleMode(bool bundleMode);
  // Whether the next Initialize puts the scripts in the sandbox (LuaSandbox);
  // on unless a tool asks for the whole OS.
  static void SetSandboxed(bool sandboxed);

  LuaManager();
  ~LuaManager() override;

  void Initialize();
  // Runs the script of that name ("Logic/Game"); throws LuaError when it is
  // missing or fails to compile or run.
  void DoFile(const std::string& filename);
  // Calls the function at a dotted name; nothing (and no call) when it does
  // not exist, which is logged.
  template <class... A>
  std::optional<std::vector<LuaValue>> CallFunction(std::string_view funcName, A&&... args) {
    if (!luaState_) return std::nullopt;
    return luaState_->CallFunction(funcName, std::forward<A>(args)...);
  }
  std::optional<LuaFunctionRef> GetFunction(std::string_view funcName);
  void LuaGC();
  void Close();

  static int LuaOpen_Socket_Core(lua_State* L);
  static int LuaOpen_Mime_Core(lua_State* L);

  LuaLoader* luaLoader() const { return luaLoader_.get(); }
  LuaState* luaState() const { return luaState_.get(); }
  LuaLooper* luaLooper() const;
  LuaTasks* luaTasks() const { return luaTasks_.get(); }

  void OnDestroy() override { Close(); }

 private:
  void OpenLibs();
  void OpenCJson();

  std::unique_ptr<LuaLoader> luaLoader_;
  std::unique_ptr<LuaState> luaState_;
  std::unique_ptr<LuaTasks> luaTasks_;
  std::weak_ptr<engine::Object> luaLooper_;  // a component of our object
};

}  // namespace qz
