/*
 * Picks, at compile time, how a host type crosses the Lua stack. PushValue and PushResult go from
 * host to Lua; ArgConverter goes the other way, with Is testing a value, Get reading it into a
 * stored form and Pass turning that form into the declared parameter. Containers and optionals
 * recurse into the same templates for their items. Objects go through the BindingRegistry, which
 * supplies the class descriptions. Mismatched input throws BindingError, while an unsupported host
 * type stops compilation.
 */
#pragma once

// Conversions between Lua values and host values, used by the bound
// adapters and by host calls into Lua:
//   booleans, numbers and enumerations; strings and paths; byte strings as
//   std::vector<std::uint8_t>; other vectors as Lua arrays; std::optional as
//   a value or nil; host objects as their one userdata (T*, T&,
//   std::shared_ptr<T>); Lua functions as std::function callbacks or
//   LuaFunctionRef; any value as LuaValue.

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/Object.h"
#include "lua/binding/BindingRegistry.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/LuaHeaders.h"
#include "lua/binding/LuaValue.h"
#include "lua/binding/ValueTypes.h"

namespace qz {

template <class T>
struct IsSharedPtr : std::false_type {};
template <class T>
struct IsSharedPtr<std::shared_ptr<T>> : std::true_type {};
template <class T>
struct IsVector : std::false_type {};
template <class T>
struct IsVector<std::vector<T>> : std::true_type {};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

// True for the class types that no other conversion claims. Pass dereferences the stored value for
// these, so a class type given its own branch in Get must also be excluded here.
template <class T>
inline constexpr bool kIsHostClass =
    std::is_class_v<T> && !IsSharedPtr<T>::value && !IsVector<T>::value && !IsOptional<T>::value &&
    !IsFunction<T>::value && !std::is_same_v<T, std::string> && !std::is_same_v<T, std::string_view> &&
    !std::is_same_v<T, std::filesystem::path> && !std::is_same_v<T, LuaValue> && !std::is_same_v<T, LuaRef> &&
    !std::is_same_v<T, LuaFunctionRef> && !std::is_same_v<T, LuaVarArgs> && !std::is_same_v<T, LuaMultiResult> &&
    !kIsValueType<T>;

using Bytes = std::vector<std::uint8_t>;

// The registered class of T; throws when T was never registered.
template <class T>
const ClassInfo& BindingRegistry::ClassOf() const {
  // Main thread only, like everything that touches a Lua state.
  static std::uint64_t cachedRegistry = 0;
  static const ClassInfo* cached = nullptr;
  // The cache holds one entry for each T, keyed by the registry's id, so a call with another
  // registry looks the class up again instead of returning the previous registry's class.
  if (cachedRegistry == id_) return *cached;
  const ClassInfo* cls = Find(typeid(T));
  if (!cls) throw BindingError(std::string("host class not registered for Lua: ") + typeid(T).name());
  cachedRegistry = id_;
  cached = cls;
  return *cls;
}

// The address that identifies an object, whatever base it is seen through.
template <class T>
const void* IdentityOf(const T* object) {
  // For polymorphic types the cast gives the start of the complete object, so one object seen
  // through two bases has one identity, although the two base pointers may differ.
  if constexpr (std::is_polymorphic_v<T>)
    return dynamic_cast<const void*>(object);
  else
    return object;
}

// Pushes under the most specific class that can be used: an engine object held as a base is pushed
// as its registered dynamic class when that class has a fromObject conversion, otherwise as T.
template <class T>
void PushObject(const BindingRegistry& registry, lua_State* L, const std::shared_ptr<T>& object) {
  if (!object) {
    lua_pushnil(L);
    return;
  }
  using Plain = std::remove_const_t<T>;
  Plain* raw = const_cast<Plain*>(object.get());
  const ClassInfo* cls = registry.Find(typeid(Plain));
  void* pointer = raw;
  if constexpr (std::is_base_of_v<engine::Object, Plain>) {
    const ClassInfo* dynamic = registry.Find(typeid(*raw));
    if (dynamic && dynamic != cls && dynamic->fromObject) {
      cls = dynamic;
      pointer = dynamic->fromObject(raw);
    }
  }
  if (!cls) throw BindingError(std::string("host class not registered for Lua: ") + typeid(*raw).name());
  // The aliasing constructor shares ownership with object while pointing at the address that fits
  // cls, so no second owner is made.
  registry.PushObject(L, *cls, std::shared_ptr<void>(object, pointer), IdentityOf(raw));
}

// Engine objects are owned by shared pointers; a raw pointer finds its owner.
template <class T>
std::shared_ptr<T> SharedFromRaw(T* object) {
  static_assert(std::is_base_of_v<engine::Object, std::remove_const_t<T>>,
                "only engine objects can be handed to Lua by raw pointer; use std::shared_ptr");
  if (!object) return nullptr;
  // The owner is taken from the object itself; a new shared pointer built from the raw one would
  // be a second, independent owner and delete the object twice.
  std::shared_ptr<const engine::Object> owner = object->weak_from_this().lock();
  if (!owner) throw BindingError("engine object \"" + object->name() + "\" is not owned by a shared pointer");
  return std::shared_ptr<T>(owner, object);
}

template <class V>
void PushValue(BindingRegistry& registry, lua_State* L, V&& value);

template <class P>
struct ArgConverter;

// A bound host call's result (or a host argument of a call into Lua).
template <class V>
void PushValue(BindingRegistry& registry, lua_State* L, V&& value) {
  using D = std::remove_cvref_t<V>;
  // The order of branches matters: bool is also arithmetic and Bytes is also a vector, so the
  // special case has to come before the general one.
  if constexpr (std::is_same_v<D, bool>) {
    lua_pushboolean(L, value ? 1 : 0);
  } else if constexpr (std::is_enum_v<D>) {
    lua_pushnumber(L, static_cast<lua_Number>(static_cast<long long>(value)));
  } else if constexpr (std::is_arithmetic_v<D>) {
    lua_pushnumber(L, static_cast<lua_Number>(value));
  } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view>) {
    lua_pushlstring(L, value.data(), value.size());
  } else if constexpr (std::is_same_v<D, const char*> || std::is_same_v<D, char*>) {
    lua_pushstring(L, value);
  } else if constexpr (std::is_same_v<D, std::filesystem::path>) {
    std::string text = value.generic_string();
    lua_pushlstring(L, text.data(), text.size());
  } else if constexpr (std::is_same_v<D, Bytes>) {
    lua_pushlstring(L, reinterpret_cast<const char*>(value.data()), value.size());
  } else if constexpr (IsVector<D>::value) {
    // Lua arrays start at 1, so {7, 9} becomes t[1] = 7 and t[2] = 9. Each item's push adds one
    // value, which puts the table at -2 for lua_rawseti, and that call pops the item.
    lua_createtable(L, static_cast<int>(value.size()), 0);
    int index = 1;
    for (auto&& item : value) {
      PushValue(registry, L, item);
      lua_rawseti(L, -2, index++);
    }
  } else if constexpr (IsOptional<D>::value) {
    if (value)
      PushValue(registry, L, *value);
    else
      lua_pushnil(L);
  } else if constexpr (std::is_same_v<D, LuaValue> || std::is_same_v<D, LuaRef> ||
                       std::is_same_v<D, LuaFunctionRef>) {
    // A LuaRef or LuaFunctionRef can outlive its state, so a dead one becomes nil instead of being
    // pushed.
    if constexpr (std::is_same_v<D, LuaValue>)
      value.Push(L);
    else if (value.alive())
      value.Push(L);
    else
      lua_pushnil(L);
  } else if constexpr (kIsValueType<D>) {
    PushValueType(L, value);
  } else if constexpr (IsFunction<D>::value) {
    static_assert(!IsFunction<D>::value, "host callbacks cannot be handed to Lua");
  } else if constexpr (IsSharedPtr<D>::value) {
    PushObject(registry, L, value);
  } else if constexpr (std::is_pointer_v<D>) {
    PushObject(registry, L, SharedFromRaw(value));
  } else if constexpr (std::is_same_v<D, std::nullptr_t>) {
    lua_pushnil(L);
  } else {
    static_assert(std::is_pointer_v<D>, "this type cannot be handed to Lua; use a pointer for host objects");
  }
}

// Returns how many values were pushed, the count a Lua C function reports as its results. An empty
// LuaMultiResult gives 0, whereas an empty optional still gives 1, a nil.
template <class V>
int PushResult(BindingRegistry& registry, lua_State* L, V&& value) {
  if constexpr (std::is_same_v<std::remove_cvref_t<V>, LuaMultiResult>) {
    for (const LuaValue& item : value.values) item.Push(L);
    return static_cast<int>(value.values.size());
  } else {
    PushValue(registry, L, std::forward<V>(value));
    return 1;
  }
}

[[noreturn]] inline void ThrowExpected(lua_State* L, int idx, std::string_view expected) {
  throw BindingError(std::string(expected) + " expected, got " + DescribeArgument(L, idx));
}

// Accepts numbers and strings that Lua can convert, so "12" reads as 12. The type test is needed
// because lua_tonumber returns 0 for anything else and would hide the mistake.
inline double CheckNumber(lua_State* L, int idx) {
  if (lua_type(L, idx) != LUA_TNUMBER) {
    if (lua_type(L, idx) == LUA_TSTRING && lua_isnumber(L, idx)) return lua_tonumber(L, idx);
    ThrowExpected(L, idx, "number");
  }
  return lua_tonumber(L, idx);
}

// Drops the fraction before checking the range: for an unsigned byte, 255.9 gives 255, -0.5 gives
// 0 and 256 throws. The finite test is needed because NaN compares false with both limits.
template <class I>
I CheckInteger(lua_State* L, int idx) {
  double number = CheckNumber(L, idx);
  double truncated = std::trunc(number);
  if (!std::isfinite(number) || truncated < static_cast<double>(std::numeric_limits<I>::lowest()) ||
      truncated > static_cast<double>(std::numeric_limits<I>::max()))
    throw BindingError("number " + std::to_string(number) + " is out of range of the integer expected");
  return static_cast<I>(truncated);
}

// The view points into Lua's memory, so callers that keep the text must copy it. A number is
// accepted too, and lua_tolstring turns that stack slot into a string in place.
inline std::string_view CheckString(lua_State* L, int idx) {
  int type = lua_type(L, idx);
  if (type != LUA_TSTRING && type != LUA_TNUMBER) ThrowExpected(L, idx, "string");
  std::size_t size = 0;
  const char* text = lua_tolstring(L, idx, &size);
  return {text, size};
}

// How a parameter of type P of a bound host function is read from Lua.
//   Stored: what is kept during the call; Pass turns it into P.
template <class P>
struct ArgConverter {
  using D = std::remove_cvref_t<P>;

  // Tests the type without converting, and more strictly than Get: a number parameter refuses the
  // string "12" here. For a vector only the table is checked, not its items.
  static bool Is(BindingRegistry& registry, lua_State* L, int idx) {
    int type = lua_type(L, idx);
    if constexpr (std::is_same_v<D, bool>) {
      return type == LUA_TBOOLEAN;
    } else if constexpr (std::is_arithmetic_v<D> || std::is_enum_v<D>) {
      return type == LUA_TNUMBER;
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
                         std::is_same_v<D, std::filesystem::path> || std::is_same_v<D, Bytes>) {
      return type == LUA_TSTRING;
    } else if constexpr (IsVector<D>::value || kIsValueType<D>) {
      return type == LUA_TTABLE;
    } else if constexpr (IsOptional<D>::value) {
      return type == LUA_TNIL || type == LUA_TNONE || ArgConverter<typename D::value_type>::Is(registry, L, idx);
    } else if constexpr (IsFunction<D>::value || std::is_same_v<D, LuaFunctionRef>) {
      return type == LUA_TFUNCTION || type == LUA_TNIL;
    } else if constexpr (std::is_same_v<D, LuaValue> || std::is_same_v<D, LuaVarArgs>) {
      return true;
    } else if constexpr (IsSharedPtr<D>::value) {
      return type == LUA_TNIL || registry.IsObject(L, idx, registry.ClassOf<typename D::element_type>());
    } else if constexpr (std::is_pointer_v<D>) {
      return type == LUA_TNIL || registry.IsObject(L, idx, registry.ClassOf<std::remove_const_t<std::remove_pointer_t<D>>>());
    } else {
      static_assert(kIsHostClass<D>, "unsupported parameter type");
      return registry.IsObject(L, idx, registry.ClassOf<D>());
    }
  }

  static auto Get(BindingRegistry& registry, lua_State* L, int idx) {
    if constexpr (std::is_same_v<D, bool>) {
      // Nil and a missing argument read as false; other non-booleans throw instead of following
      // Lua's truth rule, by which 0 would be true.
      int type = lua_type(L, idx);
      if (type != LUA_TBOOLEAN && type != LUA_TNIL && type != LUA_TNONE) ThrowExpected(L, idx, "boolean");
      return lua_toboolean(L, idx) != 0;
    } else if constexpr (std::is_enum_v<D>) {
      auto number = CheckInteger<long long>(L, idx);
      const EnumInfo* info = registry.FindEnum(typeid(D));
      // Only a registered enumeration has its number checked against the list of known values.
      if (info && !info->values.contains(number))
        throw BindingError("invalid value " + std::to_string(number) + " for " + info->name);
      return static_cast<D>(number);
    } else if constexpr (std::is_floating_point_v<D>) {
      return static_cast<D>(CheckNumber(L, idx));
    } else if constexpr (std::is_arithmetic_v<D>) {
      return CheckInteger<D>(L, idx);
    } else if constexpr (std::is_same_v<D, std::string_view>) {
      return CheckString(L, idx);
    } else if constexpr (std::is_same_v<D, std::string> || std::is_same_v<D, std::filesystem::path>) {
      return D(std::string(CheckString(L, idx)));
    } else if constexpr (std::is_same_v<D, Bytes>) {
      if (lua_type(L, idx) != LUA_TSTRING) ThrowExpected(L, idx, "byte string");
      std::string_view bytes = CheckString(L, idx);
      return Bytes(bytes.begin(), bytes.end());
    } else if constexpr (kIsValueType<D>) {
      return ReadValueType<D>(L, idx);
    } else if constexpr (IsVector<D>::value) {
      if (lua_type(L, idx) != LUA_TTABLE) ThrowExpected(L, idx, "table");
      D items;
      int count = static_cast<int>(lua_objlen(L, idx));
      items.reserve(static_cast<std::size_t>(count));
      for (int i = 1; i <= count; ++i) {
        lua_rawgeti(L, idx, i);
        // Pops the item at the end of each round, also when converting it throws, so the stack
        // stays balanced and the next item starts from the same height.
        struct Pop {
          lua_State* L;
          ~Pop() { lua_pop(L, 1); }
        } pop{L};
        items.push_back(ArgConverter<typename D::value_type>::Pass(
            ArgConverter<typename D::value_type>::Get(registry, L, lua_gettop(L))));
      }
      return items;
    } else if constexpr (IsOptional<D>::value) {
      using Item = typename D::value_type;
      if (lua_isnoneornil(L, idx)) return D{};
      return D(ArgConverter<Item>::Pass(ArgConverter<Item>::Get(registry, L, idx)));
    } else if constexpr (std::is_same_v<D, LuaFunctionRef>) {
      if (lua_isnoneornil(L, idx)) return LuaFunctionRef();
      if (lua_type(L, idx) != LUA_TFUNCTION) ThrowExpected(L, idx, "function");
      return LuaFunctionRef(registry.life(), L, idx);
    } else if constexpr (IsFunction<D>::value) {
      // The null pointer is only a tag from which ToCallback deduces R and A; it is never read.
      return ToCallback(registry, L, idx, static_cast<D*>(nullptr));
    } else if constexpr (std::is_same_v<D, LuaValue>) {
      return LuaValue::FromStack(registry.life(), L, idx);
    } else if constexpr (std::is_same_v<D, LuaVarArgs>) {
      LuaVarArgs rest;
      // Takes everything from idx to the top: with idx 3 and five arguments it yields three
      // values, and with two arguments none.
      for (int i = idx; i <= lua_gettop(L); ++i) rest.values.push_back(LuaValue::FromStack(registry.life(), L, i));
      return rest;
    } else if constexpr (IsSharedPtr<D>::value) {
      using T = typename D::element_type;
      if (lua_isnoneornil(L, idx)) return D{};
      void* pointer = registry.CheckObject(L, idx, registry.ClassOf<std::remove_const_t<T>>());
      // CheckObject comes first because the result of From is used without a test. The new pointer
      // shares the box's ownership, so the host may keep the object after Lua drops its userdata.
      return D(ObjectBox::From(L, idx)->object, static_cast<T*>(pointer));
    } else if constexpr (std::is_pointer_v<D>) {
      using T = std::remove_const_t<std::remove_pointer_t<D>>;
      if (lua_isnoneornil(L, idx)) return static_cast<T*>(nullptr);
      return static_cast<T*>(registry.CheckObject(L, idx, registry.ClassOf<T>()));
    } else {
      static_assert(kIsHostClass<D>, "unsupported parameter type");
      return static_cast<D*>(registry.CheckObject(L, idx, registry.ClassOf<D>()));
    }
  }

  // Turns the stored form into P. Host objects are stored as pointers: T& gets the very object Lua
  // holds, T by value a copy. Other values are moved for T and T&&, while const T& refers to the
  // stored value itself, which must therefore outlive the host call.
  template <class S>
  static decltype(auto) Pass(S&& stored) {
    if constexpr (kIsHostClass<D>)
      return static_cast<P>(*stored);
    else if constexpr (std::is_rvalue_reference_v<P> || !std::is_reference_v<P>)
      return std::move(stored);
    else
      return static_cast<P>(stored);
  }

  template <class R, class... A>
  static std::function<R(A...)> ToCallback(BindingRegistry& registry, lua_State* L, int idx,
                                           std::function<R(A...)>*) {
    // Nil gives an empty std::function, so host code has to test it before calling.
    if (lua_isnoneornil(L, idx)) return {};
    if (lua_type(L, idx) != LUA_TFUNCTION) ThrowExpected(L, idx, "function");
    LuaFunctionRef function(registry.life(), L, idx);
    // The lambda owns a copy of the reference, so it does not depend on the stack slot at idx,
    // which is gone once the host call returns.
    return [function](A... args) -> R { return function.Call<R>(std::forward<A>(args)...); };
  }
};

}  // namespace qz
