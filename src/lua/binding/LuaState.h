#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lua/binding/Binding.h"
#include "lua/binding/DottedNameKeys.h"

namespace qz {

// One Lua virtual machine with the standard libraries, its binding registry
// and its module search path. Closing it (or destroying it) kills every
// LuaRef and LuaFunctionRef into it.
class LuaState {
 public:
  LuaState();
  ~LuaState();
  LuaState(const LuaState&) = delete;
  LuaState& operator=(const LuaState&) = delete;

  lua_State* L() const { return life_->L; }
  BindingRegistry& registry() { return *registry_; }
  const LuaStateLifePtr& life() const { return life_; }
  bool alive() const { return life_->alive; }

  // Appends folder/?.lua to the module search path (the only entries it has).
  void AddSearchPath(const std::filesystem::path& folder);
  const std::vector<std::filesystem::path>& searchPaths() const { return searchPaths_; }
  // The file of a module name ("Logic/Game" or "Logic.Game") along the
  // search path, if any; nothing for a name that would leave its folder.
  std::optional<std::filesystem::path> FindFile(std::string_view name) const;

  // Compiles a chunk of source text (never bytecode) and runs it; failures
  // throw LuaError with the traceback.
  void DoString(std::string_view code, const std::string& chunkName);
  void DoBuffer(std::string_view code, const std::string& chunkName);

  // The value at a dotted global name ("Game.Update") pushed onto the stack;
  // false (nothing pushed) when a part of the path is missing.
  bool PushDotted(std::string_view dottedName);
  // The function at a dotted name; a miss is logged when logMiss is set.
  std::optional<LuaFunctionRef> GetFunction(std::string_view dottedName, bool logMiss = true);
  // Looks the function up (one lookup per call) and calls it with the
  // arguments; nothing when it does not exist. Lua errors throw LuaError.
  template <class... A>
  std::optional<std::vector<LuaValue>> CallFunction(std::string_view dottedName, A&&... args);

  // The same with the arguments as a list (calls from Lua).
  std::optional<std::vector<LuaValue>> CallFunctionList(std::string_view dottedName, const std::vector<LuaValue>& args);

  void Collect();
  // The binding layer's start step, after all classes are registered.
  void Start();
  bool started() const { return started_; }
  void Close();

 private:
  void LogMiss(std::string_view dottedName) const;
  // The value at a dotted name: its type and stack index (type LUA_TNONE
  // and nothing pushed when there is none). The tables on the way stay on
  // the stack between top and the value.
  struct Lookup {
    int type = LUA_TNONE;
    int index = 0;
  };
  Lookup LookUp(int top, std::string_view dottedName);
  Lookup LookUpParts(int top, const std::vector<int>& keys, std::string_view dottedName);
  Lookup LookUpUncached(int top, std::string_view dottedName);
  // Pushes the traceback handler and the function at the dotted name onto
  // the stack whose top is top and returns the function's index; on a miss
  // logs it, leaves the stack as it was and returns 0.
  int PrepareCall(int top, std::string_view dottedName);
  // Calls the prepared function with the nargs values pushed after it, then
  // returns every result and restores the stack to top.
  std::vector<LuaValue> FinishCall(int top, int functionIndex, int nargs);

  LuaStateLifePtr life_;
  int tracebackRef_ = -2;  // the handler of our protected calls, in the registry
  DottedNameKeys nameKeys_;
  std::unique_ptr<BindingRegistry> registry_;
  std::vector<std::filesystem::path> searchPaths_;
  bool started_ = false;
};

template <class... A>
std::optional<std::vector<LuaValue>> LuaState::CallFunction(std::string_view dottedName, A&&... args) {
  if (!alive()) throw LuaError("Lua function " + std::string(dottedName) + " called after the state was closed");
  lua_State* L = life_->L;
  int top = lua_gettop(L);
  int function = PrepareCall(top, dottedName);
  if (!function) return std::nullopt;
  (PushValue(*registry_, L, std::forward<A>(args)), ...);
  return FinishCall(top, function, static_cast<int>(sizeof...(A)));
}

}  // namespace qz
