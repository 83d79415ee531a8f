#pragma once

// Typed registration of host classes:
//   registry.Class<DataBuffer>("ClientHost.DataBuffer")
//       .Constructor<>()
//       .Method("WriteByte", &DataBuffer::WriteByte)
//       .Property("length", &DataBuffer::length);
// Methods are member functions or callables whose first parameter is the
// object (T&, T*, std::shared_ptr<T>); static methods are plain callables.
// Several functions under one name form an overload set.

#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <utility>

#include "lua/binding/BindingRegistry.h"
#include "lua/binding/Stack.h"

namespace qz {

// A callable as a std::function, with member functions taking the object
// as their first parameter.
template <class R, class T, class... A>
auto ToFunction(R (T::*member)(A...)) {
  return std::function<R(T&, A...)>([member](T& self, A... args) -> R { return (self.*member)(std::forward<A>(args)...); });
}
template <class R, class T, class... A>
auto ToFunction(R (T::*member)(A...) const) {
  return std::function<R(const T&, A...)>(
      [member](const T& self, A... args) -> R { return (self.*member)(std::forward<A>(args)...); });
}
template <class R, class... A>
auto ToFunction(R (*function)(A...)) {
  return std::function<R(A...)>(function);
}
template <class F>
auto ToFunction(F function) {
  return std::function(std::move(function));
}

template <class Signature>
class FunctionCallable;

// Adapts one host function: checks and converts the Lua arguments, calls,
// pushes the result.
template <class R, class... Args>
class FunctionCallable<R(Args...)> final : public Callable {
 public:
  FunctionCallable(BindingRegistry& registry, std::string name, std::function<R(Args...)> function)
      : Callable(std::move(name)), registry_(registry), function_(std::move(function)) {}

  bool Matches(lua_State* L) const override {
    constexpr int count = static_cast<int>(sizeof...(Args));
    int top = lua_gettop(L);
    if constexpr (kTakesRest) {
      if (top < count - 1) return false;
    } else if (top != count) {
      return false;
    }
    return MatchesEach(L, std::index_sequence_for<Args...>{});
  }

  int Call(lua_State* L) const override { return CallWith(L, std::index_sequence_for<Args...>{}); }

 private:
  static constexpr bool kTakesRest = [] {
    if constexpr (sizeof...(Args) == 0)
      return false;
    else
      return std::is_same_v<std::remove_cvref_t<std::tuple_element_t<sizeof...(Args) - 1, std::tuple<Args...>>>,
                            LuaVarArgs>;
  }();

  template <std::size_t... I>
  bool MatchesEach([[maybe_unused]] lua_State* L, std::index_sequence<I...>) const {
    return (ArgConverter<Args>::Is(registry_, L, static_cast<int>(I) + 1) && ...);
  }

  template <class P>
  auto Read(lua_State* L, int idx) const {
    try {
      return ArgConverter<P>::Get(registry_, L, idx);
    } catch (const BindingError& failure) {
      throw BindingError("bad argument #" + std::to_string(idx) + " to '" + name() + "' (" + failure.what() + ")");
    }
  }

  template <std::size_t... I>
  int CallWith([[maybe_unused]] lua_State* L, std::index_sequence<I...>) const {
    std::tuple<decltype(ArgConverter<Args>::Get(registry_, L, 1))...> stored{Read<Args>(L, static_cast<int>(I) + 1)...};
    if constexpr (std::is_void_v<R>) {
      function_(ArgConverter<Args>::Pass(std::get<I>(stored))...);
      return 0;
    } else {
      return PushResult(registry_, L, function_(ArgConverter<Args>::Pass(std::get<I>(stored))...));
    }
  }

  BindingRegistry& registry_;
  std::function<R(Args...)> function_;
};

// A C function of the Lua API style, run under the same exception rules.
class RawCallable final : public Callable {
 public:
  RawCallable(std::string name, std::function<int(lua_State*)> function)
      : Callable(std::move(name)), function_(std::move(function)) {}
  bool Matches(lua_State*) const override { return true; }
  int Call(lua_State* L) const override { return function_(L); }

 private:
  std::function<int(lua_State*)> function_;
};

template <class R, class... Args>
std::unique_ptr<Callable> MakeCallable(BindingRegistry& registry, std::string name, std::function<R(Args...)> function) {
  return std::make_unique<FunctionCallable<R(Args...)>>(registry, std::move(name), std::move(function));
}

enum class Access { ReadOnly, ReadWrite };

template <class T>
class ClassBuilder {
 public:
  ClassBuilder(BindingRegistry& registry, ClassInfo& cls) : registry_(registry), cls_(cls) {}
  ClassBuilder(const ClassBuilder&) = delete;
  ClassBuilder& operator=(const ClassBuilder&) = delete;
  // The constructors form one overload set once the registration is complete.
  ~ClassBuilder() {
    if (!constructors_.empty()) registry_.SetConstructor(cls_, Combine(cls_.name + ".New", std::move(constructors_)));
  }

  // A constructor taking A... (std::make_shared<T>(A...)); repeatable.
  template <class... A>
  ClassBuilder& Constructor() {
    return Factory([](A... args) { return std::make_shared<T>(std::forward<A>(args)...); });
  }
  // A factory returning std::shared_ptr<T>; repeatable (overloads).
  template <class F>
  ClassBuilder& Factory(F factory) {
    constructors_.push_back(MakeCallable(registry_, cls_.name + ".New", ToFunction(std::move(factory))));
    return *this;
  }

  template <class... F>
  ClassBuilder& Method(const std::string& name, F... overloads) {
    std::string fullName = cls_.name + "." + name;
    std::vector<std::unique_ptr<Callable>> callables;
    (callables.push_back(MakeCallable(registry_, fullName, ToFunction(std::move(overloads)))), ...);
    registry_.AddMethod(cls_, name, Combine(fullName, std::move(callables)));
    return *this;
  }
  // A method written against the Lua API directly.
  ClassBuilder& RawMethod(const std::string& name, std::function<int(lua_State*)> function) {
    registry_.AddMethod(cls_, name, registry_.Own(std::make_unique<RawCallable>(cls_.name + "." + name, std::move(function))));
    return *this;
  }

  // Read-only property: getter is a const member function or takes the object.
  template <class G>
  ClassBuilder& Property(const std::string& name, G getter) {
    registry_.AddProperty(cls_, name, Own(name, ToFunction(std::move(getter))), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Property(const std::string& name, G getter, S setter) {
    registry_.AddProperty(cls_, name, Own(name, ToFunction(std::move(getter))), Own(name, ToFunction(std::move(setter))));
    return *this;
  }
  // A property whose getter only reads the object and returns a number, a
  // boolean or an enumeration value: it runs no Lua and throws nothing for a
  // live object (a member, a counter). Compiled Lua then reads it like a
  // number field, without leaving the JIT trace. Use Property for anything
  // else (should a plain getter throw, it runs again through the checked
  // path, which reports the error). The getter takes the object by reference (a const member function
  // or a callable taking T& or const T&).
  template <class G>
  ClassBuilder& PlainProperty(const std::string& name, G getter) {
    AddPlainGetter(name, ToFunction(std::move(getter)), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& PlainProperty(const std::string& name, G getter, S setter) {
    AddPlainGetter(name, ToFunction(std::move(getter)), Own(name, ToFunction(std::move(setter))));
    return *this;
  }
  template <class V, class C>
  ClassBuilder& Field(const std::string& name, V C::*field, Access access = Access::ReadOnly) {
    static_assert(std::is_base_of_v<C, T>);
    auto get = std::function<V(const T&)>([field](const T& self) { return self.*field; });
    const Callable* set = nullptr;
    if (access == Access::ReadWrite)
      set = Own(name, std::function<void(T&, V)>([field](T& self, V value) { self.*field = std::move(value); }));
    const Callable* checked = Own(name, std::move(get));
    if constexpr (std::is_arithmetic_v<V> || std::is_enum_v<V>) {
      auto read = [field](const void* object) { return AsNumber(static_cast<const T*>(object)->*field); };
      registry_.AddNumberField(cls_, name, checked, set, read, std::is_same_v<V, bool>);
    } else {
      registry_.AddProperty(cls_, name, checked, set);
    }
    return *this;
  }

  template <class G>
  ClassBuilder& StaticProperty(const std::string& name, G getter) {
    registry_.AddStatic(cls_, name, Own(name, ToFunction(std::move(getter))), nullptr);
    return *this;
  }
  template <class G, class S>
  ClassBuilder& StaticProperty(const std::string& name, G getter, S setter) {
    registry_.AddStatic(cls_, name, Own(name, ToFunction(std::move(getter))), Own(name, ToFunction(std::move(setter))));
    return *this;
  }
  template <class V>
  ClassBuilder& StaticField(const std::string& name, V* variable, Access access = Access::ReadOnly) {
    const Callable* set = nullptr;
    if (access == Access::ReadWrite)
      set = Own(name, std::function<void(V)>([variable](V value) { *variable = std::move(value); }));
    registry_.AddStatic(cls_, name, Own(name, std::function<V()>([variable] { return *variable; })), set);
    return *this;
  }
  template <class V>
  ClassBuilder& Constant(const std::string& name, V value) {
    registry_.AddStatic(cls_, name, Own(name, std::function<V()>([value] { return value; })), nullptr);
    return *this;
  }

  // obj[key] and obj:Item(key); with a setter also obj[key] = v and
  // obj:Item(key, v).
  template <class G>
  ClassBuilder& Indexer(G getter) {
    auto get = ToFunction(std::move(getter));
    cls_.indexGet = Own("Item", get);
    registry_.AddMethod(cls_, "Item", Own("Item", get));
    return *this;
  }
  template <class G, class S>
  ClassBuilder& Indexer(G getter, S setter) {
    auto get = ToFunction(std::move(getter));
    auto set = ToFunction(std::move(setter));
    cls_.indexGet = Own("Item", get);
    cls_.indexSet = Own("Item", set);
    std::vector<std::unique_ptr<Callable>> both;
    both.push_back(MakeCallable(registry_, cls_.name + ".Item", get));
    both.push_back(MakeCallable(registry_, cls_.name + ".Item", set));
    registry_.AddMethod(cls_, "Item", Combine(cls_.name + ".Item", std::move(both)));
    return *this;
  }

  const ClassInfo& info() const { return cls_; }

 private:
  // The number Lua gets for the value (booleans: 1 for true).
  template <class Value>
  static double AsNumber(const Value& value) {
    if constexpr (std::is_enum_v<Value>)
      return static_cast<double>(static_cast<long long>(value));
    else
      return static_cast<double>(value);
  }

  template <class R, class Self>
  void AddPlainGetter(const std::string& name, std::function<R(Self)> get, const Callable* set) {
    using V = std::remove_cvref_t<R>;
    static_assert(std::is_arithmetic_v<V> || std::is_enum_v<V>, "a plain getter returns a number, boolean or enum");
    static_assert(std::is_lvalue_reference_v<Self> && std::is_base_of_v<std::remove_cvref_t<Self>, T>,
                  "a plain getter takes the object by reference");
    const Callable* checked = Own(name, get);
    auto read = [get = std::move(get)](const void* object) {
      // The reader's objects are never const; the getter may still take T&.
      return AsNumber(get(*const_cast<T*>(static_cast<const T*>(object))));
    };
    registry_.AddNumberField(cls_, name, checked, set, std::move(read), std::is_same_v<V, bool>);
  }

  template <class Fn>
  const Callable* Own(const std::string& name, Fn function) {
    return registry_.Own(MakeCallable(registry_, cls_.name + "." + name, std::move(function)));
  }
  const Callable* Combine(const std::string& name, std::vector<std::unique_ptr<Callable>> callables) {
    if (callables.size() == 1) return registry_.Own(std::move(callables.front()));
    return registry_.Own(std::make_unique<OverloadSet>(name, std::move(callables)));
  }

  BindingRegistry& registry_;
  ClassInfo& cls_;
  std::vector<std::unique_ptr<Callable>> constructors_;
};

// An enumeration: one read-only field per value, IntToEnum (checked) and
// ToInt. Lua sees the values as integers.
template <class E>
class EnumBuilder {
 public:
  EnumBuilder(BindingRegistry& registry, ClassInfo& cls, EnumInfo& info)
      : registry_(registry), builder_(registry, cls), info_(info) {
    const EnumInfo* values = &info_;
    builder_.Method("IntToEnum", [values](long long number) {
      if (!values->values.contains(number))
        throw BindingError("invalid value " + std::to_string(number) + " for " + values->name);
      return number;
    });
    builder_.Method("ToInt", [](E value) { return static_cast<long long>(value); });
  }
  EnumBuilder& Value(const std::string& name, E value) {
    info_.values.emplace(static_cast<long long>(value), name);
    builder_.Constant(name, static_cast<long long>(value));
    return *this;
  }

 private:
  BindingRegistry& registry_;
  ClassBuilder<E> builder_;
  EnumInfo& info_;
};

template <class T, class Base>
ClassBuilder<T> BindingRegistry::Class(const std::string& fullName) {
  const ClassInfo* base = nullptr;
  if constexpr (!std::is_void_v<Base>) {
    static_assert(std::is_base_of_v<Base, T>);
    base = &ClassOf<Base>();
  }
  ClassInfo& cls = NewClass(typeid(T), fullName, base);
  if constexpr (!std::is_void_v<Base>) cls.toBase = [](void* p) -> void* { return static_cast<Base*>(static_cast<T*>(p)); };
  if constexpr (std::is_base_of_v<engine::Object, T>) {
    cls.asObject = [](const void* p) -> const engine::Object* { return static_cast<const T*>(p); };
    cls.fromObject = [](engine::Object* p) -> void* { return dynamic_cast<T*>(p); };
  }
  return ClassBuilder<T>(*this, cls);
}

template <class E>
EnumBuilder<E> BindingRegistry::Enum(const std::string& fullName) {
  static_assert(std::is_enum_v<E>);
  ClassInfo& cls = NewClass(typeid(E), fullName, nullptr);
  return EnumBuilder<E>(*this, cls, NewEnum(typeid(E), fullName));
}

}  // namespace qz
