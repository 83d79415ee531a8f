/*
 * Maps small engine structs to Lua tables and back through one compile-time description per type.
 * ValueFields<T> lists names, member pointers and defaults, and the two function templates loop
 * over those lists, so neither knows a concrete type. Supporting another struct of floats takes a
 * new specialization and no new conversion code.
 */
#pragma once

// Small engine value types (vectors, colours, rectangles) travel between host
// and Lua as plain tables of numbers: {x = 1, y = 2, z = 3}, {r =, g =, b =,
// a =}, {x =, y =, width =, height =}. Reading also takes the array form
// {1, 2, 3}; a missing field is 0 (a colour's alpha is 1).

#include <array>
#include <cstddef>
#include <string>

#include "engine/Math.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaHeaders.h"

namespace qz {

// The fallback for types that are not value types; it has no lists, so code must test kIsValueType
// before touching them.
template <class T>
struct ValueFields {
  static constexpr bool kIsValueType = false;
};

// The arrays are parallel: entry i of each describes the same field. The order of kNames also
// fixes the array form, so reordering changes how {1, 2} is read.
template <>
struct ValueFields<engine::Vector2> {
  static constexpr bool kIsValueType = true;
  static constexpr const char* kName = "Vector2";
  static constexpr std::array<const char*, 2> kNames{"x", "y"};
  static constexpr std::array<float engine::Vector2::*, 2> kFields{&engine::Vector2::x, &engine::Vector2::y};
  static constexpr std::array<float, 2> kDefaults{0, 0};
};

template <>
struct ValueFields<engine::Vector3> {
  static constexpr bool kIsValueType = true;
  static constexpr const char* kName = "Vector3";
  static constexpr std::array<const char*, 3> kNames{"x", "y", "z"};
  static constexpr std::array<float engine::Vector3::*, 3> kFields{&engine::Vector3::x, &engine::Vector3::y,
                                                                  &engine::Vector3::z};
  static constexpr std::array<float, 3> kDefaults{0, 0, 0};
};

template <>
struct ValueFields<engine::Vector4> {
  static constexpr bool kIsValueType = true;
  static constexpr const char* kName = "Vector4";
  static constexpr std::array<const char*, 4> kNames{"x", "y", "z", "w"};
  static constexpr std::array<float engine::Vector4::*, 4> kFields{&engine::Vector4::x, &engine::Vector4::y,
                                                                  &engine::Vector4::z, &engine::Vector4::w};
  static constexpr std::array<float, 4> kDefaults{0, 0, 0, 0};
};

template <>
struct ValueFields<engine::Color> {
  static constexpr bool kIsValueType = true;
  static constexpr const char* kName = "Color";
  static constexpr std::array<const char*, 4> kNames{"r", "g", "b", "a"};
  static constexpr std::array<float engine::Color::*, 4> kFields{&engine::Color::r, &engine::Color::g,
                                                                &engine::Color::b, &engine::Color::a};
  static constexpr std::array<float, 4> kDefaults{0, 0, 0, 1};
};

template <>
struct ValueFields<engine::Rect> {
  static constexpr bool kIsValueType = true;
  static constexpr const char* kName = "Rect";
  // In array form {10, 20, 30, 40} gives x 10, y 20, width 30 and height 40.
  static constexpr std::array<const char*, 4> kNames{"x", "y", "width", "height"};
  static constexpr std::array<float engine::Rect::*, 4> kFields{&engine::Rect::x, &engine::Rect::y,
                                                               &engine::Rect::width, &engine::Rect::height};
  static constexpr std::array<float, 4> kDefaults{0, 0, 0, 0};
};

template <class T>
inline constexpr bool kIsValueType = ValueFields<T>::kIsValueType;

template <class T>
void PushValueType(lua_State* L, const T& value) {
  using F = ValueFields<T>;
  // Sizes the hash part only, because the entries are keyed by name.
  lua_createtable(L, 0, static_cast<int>(F::kNames.size()));
  for (std::size_t i = 0; i < F::kNames.size(); ++i) {
    lua_pushnumber(L, static_cast<lua_Number>(value.*F::kFields[i]));
    lua_setfield(L, -2, F::kNames[i]);
  }
}

template <class T>
T ReadValueType(lua_State* L, int idx) {
  using F = ValueFields<T>;
  if (lua_type(L, idx) != LUA_TTABLE)
    throw BindingError(std::string(F::kName) + " (a table of numbers) expected, got " + luaL_typename(L, idx));
  // Makes a relative index absolute, because each field pushed below would shift it: with 3 values
  // on the stack, -1 becomes 3.
  idx = idx < 0 ? lua_gettop(L) + idx + 1 : idx;
  T value{};
  for (std::size_t i = 0; i < F::kNames.size(); ++i) {
    lua_getfield(L, idx, F::kNames[i]);
    // A name wins over a position, field by field: for a Vector2, {5, y = 7} has no x, so slot 1
    // is read and the result is (5, 7).
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_rawgeti(L, idx, static_cast<int>(i) + 1);
    }
    float field = F::kDefaults[i];
    // Only real numbers count; the string "1" is refused rather than converted.
    if (lua_type(L, -1) == LUA_TNUMBER) {
      field = static_cast<float>(lua_tonumber(L, -1));
    } else if (!lua_isnil(L, -1)) {
      std::string got = luaL_typename(L, -1);
      // The field is popped before throwing so that the stack is left as it was found.
      lua_pop(L, 1);
      throw BindingError(std::string(F::kName) + "." + F::kNames[i] + ": number expected, got " + got);
    }
    lua_pop(L, 1);
    value.*F::kFields[i] = field;
  }
  return value;
}

}  // namespace qz
