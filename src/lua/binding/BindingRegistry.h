#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "lua/binding/Callable.h"
#include "lua/binding/LuaStateLife.h"

struct lua_State;

namespace engine {
class Object;
}

namespace qz {

// What the binding layer knows of one registered host class.
struct ClassInfo {
  std::string name;                // full Lua name, "ClientHost.DataBuffer"
  const ClassInfo* base = nullptr;  // registered base class, if any
  void* (*toBase)(void*) = nullptr;  // this class's pointer to the base's
  // Set for engine objects: the destroyed check, and the downcast used when
  // an object is pushed through a pointer to one of its bases.
  const engine::Object* (*asObject)(const void*) = nullptr;
  void* (*fromObject)(engine::Object*) = nullptr;
  int metatable = -2;   // registry refs (LUA_NOREF until made)
  int members = -2;     // instance methods: name -> function
  int getters = -2;     // instance properties: name -> getter function
  int setters = -2;     // writable instance properties: name -> setter function
  int classTable = -2;  // what Lua sees under the class's name
  int statics = -2;     // static properties: name -> property
  const Callable* constructor = nullptr;
  const Callable* indexGet = nullptr;
  const Callable* indexSet = nullptr;

  bool DerivesFrom(const ClassInfo* other) const;
};

// A property or field: get reads self (instances) from index 1 and pushes
// one value; set reads self and the new value. No set: read-only.
struct Property {
  std::string name;  // full name for messages, "ClientHost.AppConst.DebugMode"
  const Callable* get = nullptr;
  const Callable* set = nullptr;
};

// The userdata of one host object. One object has one box (found again
// through a weak-valued cache), so Lua compares objects by identity.
struct ObjectBox {
  static constexpr std::uint64_t kMagic = 0x715a4f424a424f58ULL;
  std::uint64_t magic = kMagic;
  const ClassInfo* cls = nullptr;
  std::shared_ptr<void> object;

  // The box at idx, or nullptr when the value is something else.
  static ObjectBox* From(lua_State* L, int idx);
};

// Reads a number or boolean field (or the value of a plain getter) for
// compiled Lua code, which calls it through the FFI, so that a read in a hot
// loop stays inside the JIT trace instead of leaving it for a C function.
// read takes an object of class cls (never a destroyed one) and gives the
// value as Lua sees it, as a number (booleans: 1 for true). It runs no Lua;
// should it throw, the read is left to the checked getter.
struct NumberReader {
  using Read = std::function<double(const void* object)>;
  const ClassInfo* cls = nullptr;
  Read read;
};

struct EnumInfo {
  std::string name;
  std::map<long long, std::string> values;
};

// What a reference of the binding surface says of one registered class.
struct ClassSummary {
  struct Member {
    std::string name;
    bool writable = false;
  };
  std::string name;
  std::string base;  // empty without one
  bool creatable = false;
  std::vector<std::string> methods;  // inherited ones included, sorted
  std::vector<Member> properties;    // instance properties and fields, sorted
  std::vector<Member> statics;       // static properties, fields and constants, sorted
  const EnumInfo* enumeration = nullptr;  // set for enumerations
};

template <class T>
class ClassBuilder;
template <class E>
class EnumBuilder;

// The host classes registered in one Lua state, with their metatables and
// the adapters that Lua calls. Owned by the LuaState; Lua reaches it through
// the state's registry.
class BindingRegistry {
 public:
  explicit BindingRegistry(LuaStateLifePtr life);
  ~BindingRegistry();
  BindingRegistry(const BindingRegistry&) = delete;
  BindingRegistry& operator=(const BindingRegistry&) = delete;

  static BindingRegistry& From(lua_State* L);
  const LuaStateLifePtr& life() const { return life_; }
  lua_State* L() const { return life_->L; }

  // Registers class T under its full Lua name ("ClientHost.LuaManager",
  // "Engine.GameObject", "QZResourceManager", "TweenPack.ETweenAddKind").
  // Base, if given, must be registered already; its members are inherited.
  template <class T, class Base = void>
  ClassBuilder<T> Class(const std::string& fullName);
  template <class E>
  EnumBuilder<E> Enum(const std::string& fullName);

  const ClassInfo* Find(std::type_index type) const;
  // The registered class of T (cached per type); throws when T is unknown.
  template <class T>
  const ClassInfo& ClassOf() const;
  // Distinguishes registries, also one made where an old one lived.
  std::uint64_t id() const { return id_; }
  const EnumInfo* FindEnum(std::type_index type) const;
  // Every registered class and enumeration, in name order.
  std::vector<ClassSummary> Summaries() const;

  // Pushes the one box of the object (key: its most-derived address).
  void PushObject(lua_State* L, const ClassInfo& cls, std::shared_ptr<void> object, const void* key) const;
  // The object at idx as a pointer to cls; throws BindingError naming cls
  // when the value is something else or a destroyed engine object.
  void* CheckObject(lua_State* L, int idx, const ClassInfo& cls) const;
  bool IsObject(lua_State* L, int idx, const ClassInfo& cls) const;

  // Building blocks of the builders.
  ClassInfo& NewClass(std::type_index type, const std::string& fullName, const ClassInfo* base);
  EnumInfo& NewEnum(std::type_index type, const std::string& fullName);
  const Callable* Own(std::unique_ptr<Callable> callable);
  void AddMethod(ClassInfo& cls, const std::string& name, const Callable* callable);
  void AddProperty(ClassInfo& cls, const std::string& name, const Callable* get, const Callable* set);
  // The same for a field or plain getter of a number (or, with boolean, a
  // boolean) that compiled Lua reads through read; get stays the path with
  // all checks.
  void AddNumberField(ClassInfo& cls, const std::string& name, const Callable* get, const Callable* set,
                      NumberReader::Read read, bool boolean);
  void AddStatic(ClassInfo& cls, const std::string& name, const Callable* get, const Callable* set);
  void SetConstructor(ClassInfo& cls, const Callable* constructor);

 private:
  void MakeClassTables(ClassInfo& cls);
  void Publish(const std::string& fullName, int tableRef);

  LuaStateLifePtr life_;
  std::uint64_t id_;
  int accessorFactoryRef_;
  int numberGetterFactoryRef_;  // LUA_NOREF when the JIT or the FFI is missing
  int cacheRef_;
  std::deque<ClassInfo> classes_;
  std::unordered_map<std::type_index, ClassInfo*> byType_;
  std::deque<EnumInfo> enums_;
  std::unordered_map<std::type_index, EnumInfo*> enumsByType_;
  std::vector<std::unique_ptr<Callable>> callables_;
  std::deque<Property> properties_;
  std::deque<NumberReader> numberReaders_;
};

}  // namespace qz

