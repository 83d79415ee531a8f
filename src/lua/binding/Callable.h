#pragma once

#include <memory>
#include <string>
#include <vector>

struct lua_State;

namespace qz {

// One host function as Lua calls it. Call reads its arguments from the Lua
// stack (index 1 on), pushes its results and returns their count; it throws
// on failure and never raises a Lua error itself. Matches tells overloads
// apart by the number and kinds of the arguments.
class Callable {
 public:
  explicit Callable(std::string name) : name_(std::move(name)) {}
  virtual ~Callable() = default;
  virtual bool Matches(lua_State* L) const = 0;
  virtual int Call(lua_State* L) const = 0;
  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }

 private:
  std::string name_;
};

// Several host functions under one Lua name; the first whose parameters fit
// the arguments is called.
class OverloadSet final : public Callable {
 public:
  OverloadSet(std::string name, std::vector<std::unique_ptr<Callable>> overloads)
      : Callable(std::move(name)), overloads_(std::move(overloads)) {}
  bool Matches(lua_State* L) const override;
  int Call(lua_State* L) const override;

 private:
  std::vector<std::unique_ptr<Callable>> overloads_;
};

// Runs body, turning a C++ exception into a Lua error raised after the catch
// block has ended, so no C++ frame with live destructors is jumped over.
template <class Body>
int ProtectedCall(lua_State* L, const Body& body);

// The Lua C function of a bound Callable (upvalue 1: the Callable).
int CallableThunk(lua_State* L);
// Pushes a Lua closure that calls the callable (which must outlive the state).
void PushCallable(lua_State* L, const Callable* callable);

// "number", "string", "Engine.GameObject", ... for error messages.
std::string DescribeArgument(lua_State* L, int idx);

}  // namespace qz

#include "lua/binding/LuaHeaders.h"

namespace qz {

// Lua errors are never raised inside the try block by our own code; the
// message is copied onto the Lua stack before the exception object goes.
template <class Body>
int ProtectedCall(lua_State* L, const Body& body) {
  bool failed = false;
  int results = 0;
  try {
    results = body();
  } catch (const std::exception& failure) {
    lua_pushstring(L, failure.what());
    failed = true;
  }
  if (failed) return lua_error(L);
  return results;
}

}  // namespace qz
