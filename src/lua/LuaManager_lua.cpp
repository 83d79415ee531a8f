/*
 * Describes Manager, View and LuaManager to the Lua binding registry, so that scripts can run
 * files, call functions by name and collect garbage through the manager. Initialize and Close are
 * registered but always raise an error.
 */
#include "engine/Component.h"
#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"
#include "lua/View.h"
#include "lua/binding/Binding.h"

namespace qz {
namespace {

// Initialize and Close from a script would free the state that is running it.
void RefuseFromInside(const char* method) {
  throw BindingError(std::string("ClientHost.LuaManager.") + method +
                     " cannot run from a script: it would close the running Lua state");
}

}  // namespace

void RegisterLuaManagerBindings(BindingRegistry& registry) {
  registry.Class<Manager, engine::Behaviour>("Manager");
  // Accepts a message from a script and ignores it.
  registry.Class<View, engine::Behaviour>("View").Method("OnMessage", [](View&, const LuaValue&) {});
  registry.Class<LuaManager, Manager>("ClientHost.LuaManager")
      .Method("Initialize", [](LuaManager&) { RefuseFromInside("Initialize"); })
      .Method("Close", [](LuaManager&) { RefuseFromInside("Close"); })
      .Method("DoFile", &LuaManager::DoFile)
      .Method("CallFunction",
              [](LuaManager& manager, const std::string& name, LuaVarArgs args) -> std::optional<std::vector<LuaValue>> {
                if (!manager.luaState()) return std::nullopt;
                // The arguments arrive as a list of run-time length, so this uses CallFunctionList
                // and not the template CallFunction.
                return manager.luaState()->CallFunctionList(name, args.values);
              })
      .Method("GetFunction", [](LuaManager& manager, const std::string& name) { return manager.GetFunction(name); })
      .Method("LuaGC", &LuaManager::LuaGC);
}

}  // namespace qz
