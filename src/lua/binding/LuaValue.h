#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lua/binding/LuaRef.h"

namespace qz {

// One Lua value held by the host: nil, a boolean, a number, a string, or a
// reference to anything else (table, function, userdata, thread).
class LuaValue {
 public:
  LuaValue() = default;
  LuaValue(std::nullptr_t) {}
  LuaValue(bool value) : value_(value) {}
  LuaValue(double value) : value_(value) {}
  LuaValue(int value) : value_(static_cast<double>(value)) {}
  LuaValue(std::int64_t value) : value_(static_cast<double>(value)) {}
  LuaValue(std::string value) : value_(std::move(value)) {}
  LuaValue(const char* value) : value_(std::string(value)) {}
  LuaValue(LuaRef value) : value_(std::move(value)) {}

  static LuaValue FromStack(const LuaStateLifePtr& life, lua_State* L, int idx);
  void Push(lua_State* L) const;

  bool isNil() const { return std::holds_alternative<std::monostate>(value_); }
  std::optional<bool> boolean() const;
  std::optional<double> number() const;
  std::optional<std::string> string() const;
  const LuaRef* ref() const { return std::get_if<LuaRef>(&value_); }
  // Lua's truth: everything but nil and false.
  bool truthy() const;
  // The value as text: "nil", "true", numbers as Lua prints them, strings as
  // they are, "table", "function", ... for references.
  std::string ToString() const;

  bool operator==(const LuaValue& other) const { return value_ == other.value_; }

 private:
  std::variant<std::monostate, bool, double, std::string, LuaRef> value_;
};

// Arguments after the fixed ones of a bound host function, and results of a
// host function that returns several values.
struct LuaVarArgs {
  std::vector<LuaValue> values;
};
struct LuaMultiResult {
  std::vector<LuaValue> values;
};

}  // namespace qz
