#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/TestSupport.h"
#include "engine/FrameLoop.h"
#include "lua/LuaManager.h"
#include "boot/ClientBindings.h"
#include "boot/ManagerName.h"
#include "boot/NotiConst.h"
#include "boot/StartUpCommand.h"
#include "engine/Application.h"
#include "engine/framework/Facade.h"
#include "lua/binding/Binding.h"
#include "lua/binding/LuaError.h"

namespace luatest {

// A fresh engine, framework and Lua runtime, set up as the boot sequence
// does (start-up command, LuaManager.Initialize), over a temporary persistent
// data folder. extraBindings registers test classes after the client's.
// Header-only: the framework tests use it too.
class LuaTestHost {
 public:
  explicit LuaTestHost(std::function<void(qz::BindingRegistry&)> extraBindings = {});
  ~LuaTestHost();

  qz::LuaManager& lua() { return *lua_; }
  qz::LuaState& state() { return *lua_->luaState(); }
  engine::FrameLoop& loop() { return loop_; }
  const testsupport::TempDir& data() const { return data_; }

  // Runs a chunk; Lua errors throw qz::LuaError.
  void Run(const std::string& code);
  // Runs a chunk that returns one value and gives it as text ("nil" ...).
  std::string Eval(const std::string& code);
  // Runs a chunk and gives the error message, or "" when it ran.
  std::string ErrorOf(const std::string& code);
  // Writes a script below <data>/Lua.
  void WriteScript(const std::string& relativePath, const std::string& code);

 private:
  engine::FrameLoop loop_;
  testsupport::TempDir data_;
  qz::LuaManager* lua_ = nullptr;
};

inline LuaTestHost::LuaTestHost(std::function<void(qz::BindingRegistry&)> extraBindings) {
  engine::Application::SetPersistentDataPath(data_.path());
  qz::LuaManager::SetBindingInstaller([extraBindings](qz::BindingRegistry& registry) {
    qz::RegisterClientBindings(registry);
    if (extraBindings) extraBindings(registry);
  });
  engine::Facade& facade = engine::Facade::Instance();
  facade.Reset();
  facade.RegisterCommand<qz::StartUpCommand>(qz::NotiConst::START_UP, engine::Facade::Runs::Once);
  facade.SendMessageCommand(qz::NotiConst::START_UP);
  lua_ = facade.GetManager<qz::LuaManager>(qz::ManagerName::Lua);
  lua_->Initialize();
  // Scripts of the tests reach the manager as LuaMgr.
  qz::PushValue(state().registry(), state().L(), lua_);
  lua_setglobal(state().L(), "LuaMgr");
}

inline LuaTestHost::~LuaTestHost() {
  lua_->Close();
  engine::Facade::Instance().Reset();
  qz::LuaManager::SetBindingInstaller({});
}

inline void LuaTestHost::Run(const std::string& code) { state().DoString(code, "test"); }

inline std::string LuaTestHost::Eval(const std::string& code) {
  Run("__result = tostring((function() " + code + " end)())");
  lua_State* L = state().L();
  lua_getglobal(L, "__result");
  std::string text = lua_tostring(L, -1);
  lua_pop(L, 1);
  return text;
}

inline std::string LuaTestHost::ErrorOf(const std::string& code) {
  try {
    Run(code);
    return "";
  } catch (const qz::LuaError& failure) {
    return failure.what();
  }
}

inline void LuaTestHost::WriteScript(const std::string& relativePath, const std::string& code) {
  testsupport::WriteFile(data_.path() / "Lua" / relativePath, code);
}

}  // namespace luatest
