/*
 * Builds, runs and tears down the Lua virtual machine that scripts run in. Initialize closes an
 * earlier state, then creates the loader, state, libraries, bindings, tasks and sandbox in that
 * order and adds a looper component that ticks the tasks; Close undoes this. The installer and the
 * two mode flags are static and are read by Initialize, so they must be set before it. DoFile and
 * the function calls work only between Initialize and Close.
 */
#include "lua/LuaManager.h"

#include "engine/Application.h"
#include "engine/GameObject.h"
#include "lua/LuaLooper.h"
#include "lua/LuaSandbox.h"
#include "lua/LuaTasks.h"
#include "lua/PbModule.h"
#include "lua/binding/LuaError.h"

extern "C" {
int luaopen_lpeg(lua_State* L);
int luaopen_bit(lua_State* L);
int luaopen_socket_core(lua_State* L);
int luaopen_mime_core(lua_State* L);
int luaopen_cjson(lua_State* L);
int luaopen_cjson_safe(lua_State* L);
}

namespace qz {
namespace {

// A function-local static is made on first use, so it exists even when another file's static
// initialisation sets the installer.
LuaManager::BindingInstaller& Installer() {
  static LuaManager::BindingInstaller installer;
  return installer;
}

// Scripts come from the search path unless the framework says otherwise.
bool bundleMode = false;
bool sandboxed = true;

constexpr const char* kScriptBundles[] = {
    "lua/lua.unity3d",           "lua/lua_math.unity3d",          "lua/lua_system.unity3d",
    "lua/lua_system_reflection.unity3d", "lua/lua_unityengine.unity3d", "lua/lua_common.unity3d",
    "lua/lua_logic.unity3d",     "lua/lua_view.unity3d",          "lua/lua_controller.unity3d",
    "lua/lua_misc.unity3d",      "lua/lua_protobuf.unity3d",      "lua/lua_3rd_cjson.unity3d",
    "lua/lua_3rd_luabitop.unity3d", "lua/lua_3rd_pbc.unity3d",    "lua/lua_3rd_pblua.unity3d",
    "lua/lua_3rd_sproto.unity3d"};

// Calls a library's opening function like require does and keeps the
// module in package.loaded under its name.
void OpenModule(lua_State* L, lua_CFunction open, const char* name) {
  lua_pushcfunction(L, open);
  lua_pushstring(L, name);
  lua_call(L, 1, 1);
  // After this line the stack holds the module and the _LOADED table; a copy of the module goes
  // into the table and the final pop takes both off, leaving the stack as it was.
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  lua_pushvalue(L, -2);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

// Only stores the opening function: it runs at the first require of the name, unlike OpenModule,
// which runs it at once.
void Preload(lua_State* L, lua_CFunction open, const char* name) {
  lua_getglobal(L, "package");
  lua_getfield(L, -1, "preload");
  lua_pushcfunction(L, open);
  lua_setfield(L, -2, name);
  lua_pop(L, 2);
}

}  // namespace

void LuaManager::SetBindingInstaller(BindingInstaller installer) { Installer() = std::move(installer); }

void LuaManager::SetBundleMode(bool mode) { bundleMode = mode; }

void LuaManager::SetSandboxed(bool on) { sandboxed = on; }

LuaManager::LuaManager() = default;
LuaManager::~LuaManager() { Close(); }

void LuaManager::Initialize() {
  Close();
  luaLoader_ = std::make_unique<LuaLoader>(bundleMode);
  luaState_ = std::make_unique<LuaState>();
  OpenLibs();
  OpenCJson();
  if (Installer()) Installer()(luaState_->registry());
  luaTasks_ = std::make_unique<LuaTasks>(*luaState_);
  luaState_->AddSearchPath(engine::Application::persistentDataPath() / "Lua");
  // The sandbox edits the library tables in place, package.loaded and package.preload included, so
  // it comes after the libraries and before DoFile can run a script.
  if (sandboxed) LuaSandbox::Apply(*luaState_, engine::Application::persistentDataPath());
  if (luaLoader_->beZip)
    for (const char* bundle : kScriptBundles) luaLoader_->AddBundle(bundle);
  luaState_->Start();
  LuaLooper* looper = gameObject()->AddComponent<LuaLooper>();
  looper->SetTasks(luaTasks_.get());
  luaLooper_ = looper->weak_from_this();
}

void LuaManager::OpenLibs() {
  lua_State* L = luaState_->L();
  OpenModule(L, luaopen_pb, "pb");
  OpenModule(L, luaopen_lpeg, "lpeg");
  OpenModule(L, luaopen_bit, "bit");
  OpenModule(L, luaopen_socket_core, "socket.core");
  Preload(L, LuaOpen_Mime_Core, "mime.core");
}

void LuaManager::OpenCJson() {
  lua_State* L = luaState_->L();
  lua_getfield(L, LUA_REGISTRYINDEX, "_LOADED");
  luaopen_cjson(L);
  lua_setfield(L, -2, "cjson");
  luaopen_cjson_safe(L);
  lua_setfield(L, -2, "cjson.safe");
  // Clears the whole stack, not just the table pushed here, so callers must keep nothing on it.
  lua_settop(L, 0);
}

void LuaManager::DoFile(const std::string& filename) {
  if (!luaState_) throw LuaError("DoFile " + filename + ": the Lua state is not initialised");
  std::optional<LuaLoader::Script> script = luaLoader_->ReadFile(*luaState_, filename);
  if (!script) throw LuaError("cannot open " + filename + ": not found in the Lua search path");
  luaState_->DoBuffer(script->code, script->chunkName);
}

std::optional<LuaFunctionRef> LuaManager::GetFunction(std::string_view funcName) {
  if (!luaState_) return std::nullopt;
  return luaState_->GetFunction(funcName, true);
}

void LuaManager::LuaGC() {
  if (luaState_) lua_gc(luaState_->L(), LUA_GCCOLLECT, 0);
}

void LuaManager::Close() {
  if (std::shared_ptr<engine::Object> looper = luaLooper_.lock()) {
    // The looper may outlive this call, so its raw pointer is cleared before the tasks are freed.
    static_cast<LuaLooper*>(looper.get())->SetTasks(nullptr);
    if (!looper->destroyed()) engine::Object::Destroy(looper);
  }
  luaLooper_.reset();
  if (luaState_) luaState_->Close();
  // The tasks were built on the state, so they go before it.
  luaTasks_.reset();
  luaState_.reset();
  luaLoader_.reset();
}

// A destroyed looper can still be held by a shared pointer, so a successful lock is not enough.
LuaLooper* LuaManager::luaLooper() const {
  std::shared_ptr<engine::Object> looper = luaLooper_.lock();
  return engine::Object::IsAlive(looper) ? static_cast<LuaLooper*>(looper.get()) : nullptr;
}

int LuaManager::LuaOpen_Socket_Core(lua_State* L) { return luaopen_socket_core(L); }

int LuaManager::LuaOpen_Mime_Core(lua_State* L) { return luaopen_mime_core(L); }

}  // namespace qz
