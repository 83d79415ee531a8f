#include "lua/LuaSandbox.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/Application.h"
#include "engine/SafePath.h"
#include "engine/WholeFile.h"
#include "lua/binding/LuaHeaders.h"
#include "lua/binding/LuaState.h"

namespace qz {
namespace {

namespace fs = std::filesystem;

std::optional<int>& RequestedExit() {
  static std::optional<int> status;
  return status;
}

// ---- Files inside the data folder. Every file a sandboxed script opens,
// removes or renames goes through these three; relative has passed the
// confinement check. No path part below the data folder may be a symlink.

// A descriptor of the folder that holds relative's last part, reached from
// the data folder one part at a time without following a symlink; -1 with
// errno set otherwise. leaf gets the last part.
int OpenParentFolder(const fs::path& dataFolder, const std::string& relative, std::string& leaf) {
  std::vector<std::string> parts;
  for (const fs::path& part : fs::path(relative))
    if (!part.empty() && part != ".") parts.push_back(part.string());
  int folder = ::open(dataFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  for (std::size_t i = 0; folder >= 0 && i + 1 < parts.size(); ++i) {
    int next = ::openat(folder, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    int error = errno;
    ::close(folder);
    errno = error;
    folder = next;
  }
  if (folder >= 0) leaf = parts.back();
  return folder;
}

// A descriptor of dataFolder/relative opened with the open(2) flags, or -1
// with errno set.
int OpenInDataFolder(const fs::path& dataFolder, const std::string& relative, int flags) {
  std::string leaf;
  int folder = OpenParentFolder(dataFolder, relative, leaf);
  if (folder < 0) return -1;
  int fd = ::openat(folder, leaf.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666);
  int error = errno;
  ::close(folder);
  errno = error;
  return fd;
}

// 0, or -1 with errno set. Removes a file (a symlink itself, never its
// target) or an empty folder, as os.remove does.
int RemoveInDataFolder(const fs::path& dataFolder, const std::string& relative) {
  std::string leaf;
  int folder = OpenParentFolder(dataFolder, relative, leaf);
  if (folder < 0) return -1;
  int result = ::unlinkat(folder, leaf.c_str(), 0);
  if (result != 0 && errno == EISDIR) result = ::unlinkat(folder, leaf.c_str(), AT_REMOVEDIR);
  int error = errno;
  ::close(folder);
  errno = error;
  return result;
}

int RenameInDataFolder(const fs::path& dataFolder, const std::string& from, const std::string& to) {
  std::string fromLeaf, toLeaf;
  int fromFolder = OpenParentFolder(dataFolder, from, fromLeaf);
  if (fromFolder < 0) return -1;
  int toFolder = OpenParentFolder(dataFolder, to, toLeaf);
  int result = toFolder < 0 ? -1 : ::renameat(fromFolder, fromLeaf.c_str(), toFolder, toLeaf.c_str());
  int error = errno;
  ::close(fromFolder);
  if (toFolder >= 0) ::close(toFolder);
  errno = error;
  return result;
}

// ---- The confined library functions. Upvalue 1 of each is the data folder;
// upvalue 2, where there is one, the library's own function.

fs::path DataFolder(lua_State* L) { return fs::path(lua_tostring(L, lua_upvalueindex(1))); }

int AbsIndex(lua_State* L, int idx) { return idx > 0 || idx <= LUA_REGISTRYINDEX ? idx : lua_gettop(L) + idx + 1; }

// Pushes nil, "function: name: error text" and errno, the io library's way
// of failing; returns 3.
int PushErrno(lua_State* L, const char* function, int idx, int error) {
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s: %s", function, lua_tostring(L, idx), std::strerror(error));
  lua_pushinteger(L, error);
  return 3;
}

// The argument at idx as a name inside the data folder; on refusal pushes
// nil and the reason ("function: name: reason") and gives nothing.
std::optional<std::string> ConfinedName(lua_State* L, int idx, const char* function) {
  std::size_t length = 0;
  const char* given = luaL_checklstring(L, idx, &length);
  LuaSandbox::Resolved resolved = LuaSandbox::Resolve(DataFolder(L), std::string_view(given, length));
  if (!resolved.relative.empty()) return resolved.relative;
  lua_pushnil(L);
  lua_pushfstring(L, "%s: %s: %s (scripts reach only the data folder)", function, given, resolved.reason.c_str());
  return std::nullopt;
}

// A descriptor of the file the argument at idx names inside the data folder;
// on failure -1 with nil and the reason pushed.
int OpenArgument(lua_State* L, int idx, const char* function, int flags) {
  std::optional<std::string> name = ConfinedName(L, idx, function);
  if (!name) return -1;
  int fd = OpenInDataFolder(DataFolder(L), *name, flags);
  if (fd < 0) {
    PushErrno(L, function, idx, errno);
    lua_pop(L, 1);
  }
  return fd;
}

// The open(2) flags of an io.open mode ("r", "w+", "ab" ...); -1 when the
// mode is not one.
int OpenFlags(std::string_view mode) {
  if (mode.empty()) return -1;
  std::string_view rest = mode.substr(1);
  bool update = false;
  if (!rest.empty() && rest.front() == '+') {
    update = true;
    rest.remove_prefix(1);
  }
  if (!rest.empty() && rest.front() == 'b') rest.remove_prefix(1);
  if (!rest.empty()) return -1;
  int access = update ? O_RDWR : (mode[0] == 'r' ? O_RDONLY : O_WRONLY);
  switch (mode[0]) {
    case 'r': return access;
    case 'w': return access | O_CREAT | O_TRUNC;
    case 'a': return access | O_CREAT | O_APPEND;
    default: return -1;
  }
}

// Calls the library's own function (upvalue 2) with the descriptor's
// /proc/self/fd name in place of the argument at idx, so the handle it
// returns is an ordinary file of the io library, then closes the descriptor.
int CallWithDescriptor(lua_State* L, int fd, int idx) {
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  lua_pushstring(L, name);
  lua_replace(L, idx);
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  ::close(fd);
  if (status != 0) return lua_error(L);
  return lua_gettop(L);
}

// io.open(name [, mode])
int Open(lua_State* L) {
  const char* mode = luaL_optstring(L, 2, "r");
  int flags = OpenFlags(mode);
  if (flags < 0) return luaL_argerror(L, 2, "invalid mode");
  lua_settop(L, 2);
  lua_pushstring(L, mode);
  lua_replace(L, 2);
  int fd = OpenArgument(L, 1, "io.open", flags);
  if (fd < 0) return 2;
  return CallWithDescriptor(L, fd, 1);
}

// Calls the library's own function (upvalue 2) with the arguments as given.
int CallOriginal(lua_State* L) {
  lua_pushvalue(L, lua_upvalueindex(2));
  lua_insert(L, 1);
  lua_call(L, lua_gettop(L) - 1, LUA_MULTRET);
  return lua_gettop(L);
}

// io.lines([name, ...]): without a name the default input, as before.
int Lines(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return CallOriginal(L);
  int fd = OpenArgument(L, 1, "io.lines", O_RDONLY);
  if (fd < 0) return lua_error(L);
  return CallWithDescriptor(L, fd, 1);
}

// io.input([file]) and io.output([file]): a name is opened inside the data
// folder; a handle or nothing goes to the library's own function.
int Redirect(lua_State* L, const char* function, int flags) {
  if (lua_type(L, 1) != LUA_TSTRING) return CallOriginal(L);
  lua_settop(L, 1);
  int fd = OpenArgument(L, 1, function, flags);
  if (fd < 0) return lua_error(L);
  return CallWithDescriptor(L, fd, 1);
}

int Input(lua_State* L) { return Redirect(L, "io.input", O_RDONLY); }
int Output(lua_State* L) { return Redirect(L, "io.output", O_WRONLY | O_CREAT | O_TRUNC); }

// The whole file, or nothing with errno set.
std::optional<std::string> ReadAll(int fd) {
  std::error_code error;
  auto bytes = engine::WholeFile::TryReadOpen(fd, engine::WholeFile::kNoLimit, error);
  if (!bytes) {
    errno = error.value();
    return std::nullopt;
  }
  return std::string(bytes->begin(), bytes->end());
}

// Compiles the text as a chunk named after the argument at idx and pushes
// the function; on failure pushes nil and the message.
bool CompileText(lua_State* L, const std::string& code, int idx) {
  lua_pushfstring(L, "@%s", lua_tostring(L, idx));
  bool compiled = luaL_loadbufferx(L, code.data(), code.size(), lua_tostring(L, -1), "t") == 0;
  lua_remove(L, -2);  // the chunk name
  if (!compiled) {
    lua_pushnil(L);
    lua_insert(L, -2);
  }
  return compiled;
}

// Compiles the named file inside the data folder as source text and pushes
// the function; on failure pushes nil and the message. True when compiled.
bool LoadConfined(lua_State* L, const char* function) {
  int fd = OpenArgument(L, 1, function, O_RDONLY);
  if (fd < 0) return false;
  std::optional<std::string> code = ReadAll(fd);
  int error = errno;
  ::close(fd);
  if (!code) {
    PushErrno(L, function, 1, error);
    lua_pop(L, 1);
    return false;
  }
  return CompileText(L, *code, 1);
}

// loadfile(name [, mode [, env]]): the mode is always "t".
int LoadFile(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return luaL_argerror(L, 1, "a file name inside the data folder expected");
  lua_settop(L, 3);
  if (!LoadConfined(L, "loadfile")) return 2;
  if (lua_istable(L, 3)) {
    lua_pushvalue(L, 3);
    lua_setfenv(L, -2);
  }
  return 1;
}

// dofile(name)
int DoFile(lua_State* L) {
  if (lua_isnoneornil(L, 1)) return luaL_argerror(L, 1, "a file name inside the data folder expected");
  lua_settop(L, 1);
  if (!LoadConfined(L, "dofile")) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - 1;
}

// load and loadstring (upvalue 1: the library's load): mode forced to "t".
int LoadText(lua_State* L) {
  lua_settop(L, 4);
  lua_pushliteral(L, "t");
  lua_replace(L, 3);
  lua_pushvalue(L, lua_upvalueindex(1));
  lua_insert(L, 1);
  lua_call(L, 4, LUA_MULTRET);
  return lua_gettop(L);
}

// os.remove(name)
int Remove(lua_State* L) {
  std::optional<std::string> name = ConfinedName(L, 1, "os.remove");
  if (!name) return 2;
  if (RemoveInDataFolder(DataFolder(L), *name) != 0) return PushErrno(L, "os.remove", 1, errno);
  lua_pushboolean(L, 1);
  return 1;
}

// os.rename(from, to)
int Rename(lua_State* L) {
  std::optional<std::string> from = ConfinedName(L, 1, "os.rename");
  if (!from) return 2;
  std::optional<std::string> to = ConfinedName(L, 2, "os.rename");
  if (!to) return 2;
  if (RenameInDataFolder(DataFolder(L), *from, *to) != 0) return PushErrno(L, "os.rename", 1, errno);
  lua_pushboolean(L, 1);
  return 1;
}

// os.exit([status]): the host quits at the end of the frame; the running
// chunk ends here with an error that says so.
int Exit(lua_State* L) {
  int status = 0;
  if (lua_isboolean(L, 1)) status = lua_toboolean(L, 1) ? 0 : 1;
  else status = static_cast<int>(luaL_optinteger(L, 1, 0));
  RequestedExit() = status;
  engine::Application::Quit();
  lua_pushlstring(L, LuaSandbox::kExitMessage.data(), LuaSandbox::kExitMessage.size());
  return lua_error(L);
}

// os.getenv(name): the environment is not the scripts' business.
int GetEnv(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_pushnil(L);
  return 1;
}

// Finds a module along the host's search folders and compiles it as source
// text: 1 with the function pushed, 0 with the searcher's "no file" text
// pushed, -1 with the error pushed.
int LoadModule(lua_State* L, const LuaState& state, const char* module) {
  std::optional<fs::path> file = state.FindFile(module);
  if (!file) {
    lua_pushfstring(L, "\n\tno file for '%s' in the Lua search folders", module);
    return 0;
  }
  std::error_code error;
  std::optional<std::string> text = engine::WholeFile::TryReadText(*file, engine::WholeFile::kNoLimit, error);
  std::string chunkName = "@" + file->string();
  if (text && luaL_loadbufferx(L, text->data(), text->size(), chunkName.c_str(), "t") == 0) return 1;
  const char* reason = text ? lua_tostring(L, -1) : "cannot read the file";
  lua_pushfstring(L, "error loading module '%s' from file '%s':\n\t%s", module, file->c_str(), reason);
  return -1;
}

// package.loaders' source searcher (upvalue 1: the LuaState): the host's
// search folders only, source text only.
int SearchSource(lua_State* L) {
  const char* module = luaL_checkstring(L, 1);
  const auto* state = static_cast<const LuaState*>(lua_touserdata(L, lua_upvalueindex(1)));
  if (LoadModule(L, *state, module) < 0) return lua_error(L);
  return 1;
}

// ---- Building the sandbox.

void SetNil(lua_State* L, int table, const char* field) {
  table = AbsIndex(L, table);
  lua_pushnil(L);
  lua_setfield(L, table, field);
}

// table.field = closure(function, data folder [, table.field's old value])
void Confine(lua_State* L, int table, const char* field, lua_CFunction function, const std::string& dataFolder,
             bool keepOld) {
  table = AbsIndex(L, table);
  lua_pushlstring(L, dataFolder.data(), dataFolder.size());
  if (keepOld) lua_getfield(L, table, field);
  lua_pushcclosure(L, function, keepOld ? 2 : 1);
  lua_setfield(L, table, field);
}

void SetFunction(lua_State* L, int table, const char* field, lua_CFunction function) {
  table = AbsIndex(L, table);
  lua_pushcfunction(L, function);
  lua_setfield(L, table, field);
}

void SandboxBase(lua_State* L, const std::string& dataFolder) {
  Confine(L, LUA_GLOBALSINDEX, "dofile", DoFile, dataFolder, false);
  Confine(L, LUA_GLOBALSINDEX, "loadfile", LoadFile, dataFolder, false);
  lua_getglobal(L, "load");
  for (const char* load : {"load", "loadstring"}) {
    lua_pushvalue(L, -1);
    lua_pushcclosure(L, LoadText, 1);
    lua_setglobal(L, load);
  }
  lua_pop(L, 1);
}

void SandboxIo(lua_State* L, const std::string& dataFolder) {
  lua_getglobal(L, "io");
  int io = lua_gettop(L);
  SetNil(L, io, "popen");
  SetNil(L, io, "tmpfile");
  Confine(L, io, "open", Open, dataFolder, true);
  Confine(L, io, "lines", Lines, dataFolder, true);
  Confine(L, io, "input", Input, dataFolder, true);
  Confine(L, io, "output", Output, dataFolder, true);
  lua_settop(L, io - 1);
}

void SandboxOs(lua_State* L, const std::string& dataFolder) {
  lua_getglobal(L, "os");
  int os = lua_gettop(L);
  for (const char* field : {"execute", "tmpname", "setlocale"}) SetNil(L, os, field);
  SetFunction(L, os, "getenv", GetEnv);
  Confine(L, os, "remove", Remove, dataFolder, false);
  Confine(L, os, "rename", Rename, dataFolder, false);
  lua_settop(L, os - 1);
}

// Only traceback and getinfo stay: the rest reaches upvalues, locals,
// metatables and the registry, where the host keeps what scripts must not
// have (the FFI above all).
void SandboxDebug(lua_State* L) {
  lua_getglobal(L, "debug");
  int debug = lua_gettop(L);
  lua_newtable(L);
  int kept = debug + 1;
  for (const char* field : {"traceback", "getinfo"}) {
    lua_getfield(L, debug, field);
    lua_setfield(L, kept, field);
  }
  // Empty the library's own table (package.loaded.debug is the same one),
  // then put the kept functions back.
  for (;;) {
    lua_pushnil(L);
    if (!lua_next(L, debug)) break;
    lua_pop(L, 1);
    lua_pushnil(L);
    lua_rawset(L, debug);
  }
  lua_pushnil(L);
  while (lua_next(L, kept)) {
    lua_pushvalue(L, -2);
    lua_insert(L, -2);
    lua_rawset(L, debug);
  }
  lua_settop(L, debug - 1);
}

void SandboxPackage(lua_State* L, LuaState& state) {
  lua_getglobal(L, "package");
  int package = lua_gettop(L);
  SetNil(L, package, "loadlib");
  lua_pushliteral(L, "");
  lua_setfield(L, package, "cpath");
  // Modules that hand out raw memory or the VM's insides.
  for (const char* table : {"preload", "loaded"}) {
    lua_getfield(L, package, table);
    for (const char* module : {"ffi", "string.buffer", "jit.util", "jit.profile"}) SetNil(L, -1, module);
    lua_pop(L, 1);
  }
  // The preload searcher, then ours; the C searchers are gone.
  lua_getfield(L, package, "loaders");
  lua_createtable(L, 2, 0);
  lua_rawgeti(L, -2, 1);
  lua_rawseti(L, -2, 1);
  lua_pushlightuserdata(L, &state);
  lua_pushcclosure(L, SearchSource, 1);
  lua_rawseti(L, -2, 2);
  lua_setfield(L, package, "loaders");
  lua_settop(L, package - 1);
}

void SandboxJit(lua_State* L) {
  lua_getglobal(L, "jit");
  if (lua_istable(L, -1)) SetNil(L, -1, "attach");
  lua_pop(L, 1);
}

}  // namespace

void LuaSandbox::Apply(LuaState& state, const fs::path& dataFolder) {
  RequestedExit().reset();
  lua_State* L = state.L();
  int top = lua_gettop(L);
  std::string root = fs::absolute(dataFolder).lexically_normal().string();
  SandboxBase(L, root);
  SandboxIo(L, root);
  SandboxOs(L, root);
  SandboxDebug(L);
  SandboxPackage(L, state);
  SandboxJit(L);
  lua_settop(L, top);
  InstallHostExit(state);
}

void LuaSandbox::InstallHostExit(LuaState& state) {
  RequestedExit().reset();
  lua_State* L = state.L();
  lua_getglobal(L, "os");
  SetFunction(L, -1, "exit", Exit);
  lua_pop(L, 1);
}

LuaSandbox::Resolved LuaSandbox::Resolve(const fs::path& dataFolder, std::string_view given) {
  std::string name(given);
  if (!name.empty() && name.front() == '/') {
    std::string root = dataFolder.lexically_normal().generic_string();
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    if (!name.starts_with(root + "/")) return {"", "outside the data folder"};
    name.erase(0, root.size() + 1);
  }
  std::string reason = engine::SafePath::Check(name);
  if (!reason.empty()) return {"", reason};
  return {name, ""};
}

std::optional<int> LuaSandbox::exitStatus() { return RequestedExit(); }

}  // namespace qz
