#include "lua/binding/LuaState.h"

#include <system_error>

#include "engine/Debug.h"

namespace qz {
namespace {

// Runs t[k] with metamethods, in protected mode (stack: t, k).
int GetFieldWithMeta(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

}  // namespace

LuaState::LuaState() : life_(std::make_shared<LuaStateLife>()) {
  lua_State* L = luaL_newstate();
  if (!L) throw LuaError("cannot create a Lua state (out of memory)");
  life_->L = L;
  life_->alive = true;
  luaL_openlibs(L);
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

void LuaState::Close() {
  if (!life_->alive) return;
  lua_State* L = life_->L;
  life_->alive = false;
  lua_close(L);
  life_->L = nullptr;
  life_->registry = nullptr;
  registry_.reset();
}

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

std::optional<std::filesystem::path> LuaState::FindFile(std::string_view name) const {
  std::string relative(name);
  if (relative.ends_with(".lua")) relative.resize(relative.size() - 4);
  if (relative.find('/') == std::string::npos)
    for (char& c : relative)
      if (c == '.') c = '/';
  relative += ".lua";
  for (const auto& folder : searchPaths_) {
    std::error_code error;
    std::filesystem::path candidate = folder / relative;
    if (std::filesystem::is_regular_file(candidate, error)) return candidate;
  }
  return std::nullopt;
}

void LuaState::DoString(std::string_view code, const std::string& chunkName) { DoBuffer(code, "=" + chunkName); }

void LuaState::DoBuffer(std::string_view code, const std::string& chunkName) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  if (luaL_loadbuffer(L, code.data(), code.size(), chunkName.c_str()) != 0) {
    std::string message = lua_tostring(L, -1);
    lua_settop(L, top);
    throw LuaError(message);
  }
  ProtectedInvoke(L, 0);
  lua_settop(L, top);
}

bool LuaState::PushDotted(std::string_view dottedName) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  std::size_t start = 0;
  int container = LUA_GLOBALSINDEX;
  while (true) {
    std::size_t dot = dottedName.find('.', start);
    std::string_view part = dottedName.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    int type = lua_type(L, container);
    if (type == LUA_TTABLE && !lua_getmetatable(L, container)) {
      lua_pushlstring(L, part.data(), part.size());
      lua_rawget(L, container);
    } else if (type == LUA_TTABLE || type == LUA_TUSERDATA) {
      if (type == LUA_TTABLE) lua_pop(L, 1);  // the metatable
      // Metamethods may run (and fail): look the part up in protected mode.
      lua_pushcfunction(L, GetFieldWithMeta);
      lua_pushvalue(L, container);
      lua_pushlstring(L, part.data(), part.size());
      if (lua_pcall(L, 2, 1, 0) != 0) {
        engine::Debug::LogError("Lua lookup of " + std::string(dottedName) + " failed: " +
                                (lua_isstring(L, -1) ? lua_tostring(L, -1) : "error"));
        break;
      }
    } else {
      break;
    }
    if (container != LUA_GLOBALSINDEX) lua_remove(L, container);
    container = lua_gettop(L);
    if (dot == std::string_view::npos) {
      if (lua_isnil(L, -1)) break;
      return true;
    }
    start = dot + 1;
  }
  lua_settop(L, top);
  return false;
}

std::optional<LuaFunctionRef> LuaState::GetFunction(std::string_view dottedName, bool logMiss) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  std::optional<LuaFunctionRef> function;
  if (PushDotted(dottedName) && lua_type(L, -1) == LUA_TFUNCTION) function = LuaFunctionRef(life_, L, -1);
  lua_settop(L, top);
  if (!function && logMiss) LogMiss(dottedName);
  return function;
}

std::optional<std::vector<LuaValue>> LuaState::CallFunctionList(std::string_view dottedName,
                                                               const std::vector<LuaValue>& args) {
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  if (!PushDotted(dottedName) || lua_type(L, -1) != LUA_TFUNCTION) {
    lua_settop(L, top);
    LogMiss(dottedName);
    return std::nullopt;
  }
  for (const LuaValue& arg : args) arg.Push(L);
  int results = ProtectedInvoke(L, static_cast<int>(args.size()));
  std::vector<LuaValue> values;
  for (int i = 1; i <= results; ++i) values.push_back(LuaValue::FromStack(life_, L, top + i));
  lua_settop(L, top);
  return values;
}

void LuaState::LogMiss(std::string_view dottedName) const {
  engine::Debug::LogWarning("Lua function " + std::string(dottedName) + " not found");
}

void LuaState::Collect() { lua_gc(life_->L, LUA_GCCOLLECT, 0); }

void LuaState::Start() {
  started_ = true;
  Collect();
}

}  // namespace qz
