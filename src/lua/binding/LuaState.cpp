/*
 * Owns one Lua state, runs script text in it and calls functions by dotted name. A lookup takes
 * the name's parts as registry references from nameKeys_, walks from the globals table and keeps
 * the values it passes on the stack. A named call has three steps that share one top: PrepareCall
 * pushes the handler and the function, the caller pushes the arguments, and FinishCall runs the
 * call and resets the stack. Closing marks the shared life record, which tells outstanding
 * references that the state is gone.
 */
#include "lua/binding/LuaState.h"

#include <system_error>

#include "engine/Debug.h"
#include "engine/SafePath.h"

namespace qz {
namespace {

// Runs t[k] with metamethods, in protected mode (stack: t, k).
int GetFieldWithMeta(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// Pushes container[key] (key: a registry ref) and returns its type. Index
// metamethods may run (and fail), so they run in protected mode; a table's
// own fields, which metamethods never override, are read directly.
// LUA_TNONE when the container cannot be indexed or a metamethod failed
// (logged).
int IndexInto(lua_State* L, int container, int containerType, int key, std::string_view dottedName) {
  if (containerType == LUA_TTABLE) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, key);
    lua_rawget(L, container);
    int type = lua_type(L, -1);
    // A nil is final only without a metatable; otherwise a metamethod may still supply the value.
    if (type != LUA_TNIL || !lua_getmetatable(L, container)) return type;
    lua_pop(L, 2);  // the metatable and the nil
  } else if (containerType != LUA_TUSERDATA) {
    return LUA_TNONE;
  }
  lua_pushcfunction(L, GetFieldWithMeta);
  lua_pushvalue(L, container);
  lua_rawgeti(L, LUA_REGISTRYINDEX, key);
  if (lua_pcall(L, 2, 1, 0) != 0) {
    engine::Debug::LogError("Lua lookup of " + std::string(dottedName) + " failed: " +
                            (lua_isstring(L, -1) ? lua_tostring(L, -1) : "error"));
    // The error value is left on the stack here; LookUpParts drops it when it resets to top.
    return LUA_TNONE;
  }
  return lua_type(L, -1);
}

}  // namespace

LuaState::LuaState() : life_(std::make_shared<LuaStateLife>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw LuaError("cannot create a Lua state (out of memory)");
  life_->L = L;
  life_->alive = true;
  luaL_openlibs(L);
  lua_pushcfunction(L, TracebackHandler);
  // Kept as a reference so that PrepareCall can push the handler with a single registry read.
  tracebackRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  registry_ = std::make_unique<BindingRegistry>(life_);
  life_->registry = registry_.get();
  // Modules come from our search folders only; native ones are built in.
  lua_getglobal(L, "package");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "path");
  lua_pushliteral(L, "");
  lua_setfield(L, -2, "cpath");
  lua_pop(L, 1);
}

LuaState::~LuaState() { Close(); }

// The order matters. The life is marked dead first, so references released by finalizers during
// lua_close leave the registry alone. The binding registry is destroyed last, so it still exists
// while those finalizers run. A second call finds the life dead and returns, which lets the
// destructor follow an explicit Close.
void LuaState::Close() {
  if (!life_->alive) return;
  lua_State* L = life_->L;
  life_->alive = false;
  nameKeys_.Clear();
  lua_close(L);
  life_->L = nullptr;
  life_->registry = nullptr;
  registry_.reset();
}

// Rebuilds package.path from the full list, so anything a script stored there is replaced. Folders
// "a" and "b" give "a/?.lua;b/?.lua", searched in the order they were added.
void LuaState::AddSearchPath(const std::filesystem::path& folder) {
  searchPaths_.push_back(folder);
  std::string path;
  for (const auto& entry : searchPaths_) path += (path.empty() ? "" : ";") + (entry / "?.lua").string();
  lua_State* L = life_->L;
  lua_getglobal(L, "package");
  lua_pushlstring(L, path.data(), path.size());
  lua_setfield(L, -2, "path");
  lua_pop(L, 1);
}

// "ui.Panel.lua" loses its suffix, becomes "ui/Panel" and then "ui/Panel.lua". A name that already
// has a slash keeps its dots, so "ui/v1.2" becomes "ui/v1.2.lua". The path is checked before it is
// joined to a folder, and the first folder that has the file wins.
std::optional<std::filesystem::path> LuaState::FindFile(std::string_view name) const {
  std::string relative(name);
  if (relative.ends_with(".lua")) relative.resize(relative.size() - 4);
  if (relative.find('/') == std::string::npos)
    for (char& c : relative)
      if (c == '.') c = '/';
  relative += ".lua";
  if (!engine::SafePath::IsSafeRelative(relative)) return std::nullopt;
  for (const auto& folder : searchPaths_) {
    std::error_code error;
    std::filesystem::path candidate = folder / relative;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

// The leading "=" makes Lua show the chunk name as it is in error messages.
void LuaState::DoString(std::string_view code, const std::string& chunkName) { DoBuffer(code, "=" + chunkName); }

void LuaState::DoBuffer(std::string_view code, const std::string& chunkName) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  // Source text only: the VM does not verify bytecode.
  if (luaL_loadbufferx(L, code.data(), code.size(), chunkName.c_str(), "t") != 0) {
    // The text belongs to Lua, so it is copied before the stack is reset.
    std::string message = lua_tostring(L, -1);
    lua_settop(L, top);
    throw LuaError(message);
  }
  ProtectedInvoke(L, 0);
  lua_settop(L, top);
}

// On success just one value is added to the stack. With top 3, "A.B.C" leaves its values at 4, 5
// and 6; the one at 6 is moved to 4 and the rest are dropped.
bool LuaState::PushDotted(std::string_view dottedName) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  Lookup found = LookUp(top, dottedName);
  if (found.type == LUA_TNONE) return false;
  if (found.index != top + 1) {
    lua_replace(L, top + 1);
    lua_settop(L, top + 1);
  }
  return true;
}

// Inline: these two are the lookup of every CallFunction.
inline LuaState::Lookup LuaState::LookUpParts(int top, const std::vector<int>& keys, std::string_view dottedName) {
  lua_State* L = life_->L;
  int container = LUA_GLOBALSINDEX;
  int type = LUA_TTABLE;
  // The tables on the way stay on the stack until the caller is done.
  for (int key : keys) {
    type = IndexInto(L, container, type, key, dottedName);
    if (type == LUA_TNONE || type == LUA_TNIL) {
      lua_settop(L, top);
      return {};
    }
    // The first value lands at top + 1 and each later one directly above its container, so the
    // final index is also the top of the stack.
    container = container == LUA_GLOBALSINDEX ? top + 1 : container + 1;
  }
  return {type, container};
}

inline LuaState::Lookup LuaState::LookUp(int top, std::string_view dottedName) {
  const std::vector<int>* keys = nameKeys_.Find(life_->L, dottedName);
  return keys ? LookUpParts(top, *keys, dottedName) : LookUpUncached(top, dottedName);
}

// The references are freed on return, but the values found stay on the stack, so the returned
// index remains usable.
LuaState::Lookup LuaState::LookUpUncached(int top, std::string_view dottedName) {
  DottedNameKeys::Uncached keys(life_->L, dottedName);
  return LookUpParts(top, keys.parts(), dottedName);
}

std::optional<LuaFunctionRef> LuaState::GetFunction(std::string_view dottedName, bool logMiss) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  std::optional<LuaFunctionRef> function;
  // The type is tested first, as LuaFunctionRef throws for anything but a function.
  if (LookUp(top, dottedName).type == LUA_TFUNCTION) function = LuaFunctionRef(life_, L, -1);
  lua_settop(L, top);
  if (!function && logMiss) LogMiss(dottedName);
  return function;
}

std::optional<std::vector<LuaValue>> LuaState::CallFunctionList(std::string_view dottedName,
                                                               const std::vector<LuaValue>& args) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  int function = PrepareCall(top, dottedName);
  // A missing function gives nullopt, while one that returns nothing gives an empty list.
  if (!function) return std::nullopt;
  for (const LuaValue& arg : args) arg.Push(L);
  return FinishCall(top, function, static_cast<int>(args.size()));
}

// Leaves the handler at top + 1, where FinishCall expects it, and returns the function's index. 0
// is never a valid stack index, so it can stand for a miss, after which the stack is back at top.
int LuaState::PrepareCall(int top, std::string_view dottedName) {
  lua_State* L = life_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, tracebackRef_);
  Lookup found = LookUp(top + 1, dottedName);
  if (found.type == LUA_TFUNCTION) return found.index;
  lua_settop(L, top);
  LogMiss(dottedName);
  return 0;
}

// With top 2 the handler is at 3, and "Game.Update" puts Game at 4 and the function at 5. Results
// replace the function and its arguments, so three of them fill 5 to 7 and the count is 7 - 5 + 1.
// Game lies below them and goes with the final reset; on an error ThrowLuaError resets to the same
// top.
std::vector<LuaValue> LuaState::FinishCall(int top, int functionIndex, int nargs) {
  lua_State* L = life_->L;
  if (lua_pcall(L, nargs, LUA_MULTRET, top + 1) != 0) ThrowLuaError(L, top + 1);
  int results = lua_gettop(L) - functionIndex + 1;
  std::vector<LuaValue> values;
  if (results > 0) {
    values.reserve(static_cast<std::size_t>(results));
    for (int i = 0; i < results; ++i) values.push_back(LuaValue::FromStack(life_, L, functionIndex + i));
  }
  lua_settop(L, top);
  return values;
}
void LuaState::LogMiss(std::string_view dottedName) const {
  engine::Debug::LogWarning("Lua function " + std::string(dottedName) + " not found");
}

// Runs a full collection cycle, which can also run finalizers.
void LuaState::Collect() { lua_gc(life_->L, LUA_GCCOLLECT, 0); }

void LuaState::Start() {
  started_ = true;
  Collect();
}

}  // namespace qz
