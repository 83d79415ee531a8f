/*
 * Exposes C++ classes to Lua as userdata with per-class metatables and publishes a table for each
 * class under its dotted global name. Registration runs from NewClass, which builds the Lua
 * tables, to the Add functions, which fill them. At run time a Lua accessor looks a key up in
 * those tables, and C fallbacks handle indexers and errors. PushObject wraps host objects in
 * boxes, and CheckObject turns a box back into a pointer of the wanted class. Lua holds raw
 * addresses of class, property, reader and callable records, so the registry stores them where
 * they do not move.
 */
#include "lua/binding/BindingRegistry.h"

#include <algorithm>
#include <new>

#include "engine/Object.h"
#include "lua/binding/LuaError.h"
#include "lua/binding/LuaHeaders.h"

namespace qz {
namespace {

char registryKey;  // address used as the registry key of the BindingRegistry

const ClassInfo& UpvalueClass(lua_State* L) {
  return *static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(2)));
}

std::string KeyText(lua_State* L, int idx) {
  // Only a real string is read as text, since lua_tostring would turn a number key on the stack
  // into a string; the key 5 is reported as "(number key)".
  if (lua_type(L, idx) == LUA_TSTRING) return lua_tostring(L, idx);
  return "(" + DescribeArgument(L, idx) + " key)";
}

// Instance __index and __newindex are small Lua functions, so that a
// property read costs one call of its getter, as a plain C function would;
// what they do not find goes to the C fallbacks below.
constexpr const char* kAccessorFactory = R"(
  local methods, getters, setters, missingIndex, missingNewIndex = ...
  return function(self, key)
    local method = methods[key]
    if method ~= nil then return method end
    local get = getters[key]
    if get ~= nil then return get(self) end
    return missingIndex(self, key)
  end, function(self, key, value)
    local set = setters[key]
    if set ~= nil then return set(self, value) end
    return missingNewIndex(self, key, value)
  end)";

// Makes the getter function of a field with a NumberReader: it asks the
// reader through the FFI (the JIT compiles such calls into the trace) and
// leaves anything unusual to the checked C getter, so errors are those of
// the C getter. Loaded with the address of ReadNumber's entry.
constexpr const char* kNumberGetterFactory = R"(
  local ffi = require("ffi")
  ffi.cdef("typedef struct { int (*read)(void*, void*, double*); } qz_number_entry;")
  local read = ffi.cast("const qz_number_entry*", ...).read
  local getmetatable, type = getmetatable, type
  return function(readerAddress, metatable, checked, boolean)
    local reader, out = ffi.cast("void*", readerAddress), ffi.new("double[1]")
    local function isBox(self)  -- a table may have the metatable too
      return type(self) == "userdata" and getmetatable(self) == metatable
    end
    if boolean then
      return function(self)
        if isBox(self) and read(reader, self, out) ~= 0 then return out[0] ~= 0 end
        return checked(self)
      end
    end
    return function(self)
      if isBox(self) and read(reader, self, out) ~= 0 then return out[0] end
      return checked(self)
    end
  end)";

// Called through the FFI with the payload of a userdata with the metatable
// of the reader's class (the Lua side checked both): 1 and the value in *out,
// or 0 when the checked getter must handle it (a box of a derived class, a
// destroyed engine object, a getter that threw, so the checked getter
// reports the error). Never touches Lua.
int ReadNumber(void* readerAddress, void* payload, double* out) noexcept {
  const auto* reader = static_cast<const NumberReader*>(readerAddress);
  const auto* box = static_cast<const ObjectBox*>(payload);
  // The reader casts the stored pointer straight to its own class, without the walk through
  // toBase, so the box must be of exactly that class.
  if (box->magic != ObjectBox::kMagic || box->cls != reader->cls) return 0;
  void* object = box->object.get();
  if (reader->cls->asObject && reader->cls->asObject(object)->destroyed()) return 0;
  try {
    *out = reader->read(object);
  } catch (...) {
    return 0;
  }
  return 1;
}

// Wraps the function pointer in an object, because light userdata carries a data pointer; the Lua
// side casts the struct's address and reads the function from it.
struct NumberEntry {
  int (*read)(void*, void*, double*);
};
constexpr NumberEntry kNumberEntry{ReadNumber};

// The number getter factory, or LUA_NOREF when this Lua has no JIT (FFI
// calls would then be slower than C functions) or no FFI.
int MakeNumberGetterFactory(lua_State* L) {
  int top = lua_gettop(L);
  lua_getglobal(L, "jit");
  bool jitOn = false;
  if (lua_istable(L, -1)) {
    lua_getfield(L, -1, "status");
    // jit.status returns more than its on/off flag; asking for one result keeps just the flag, and
    // a failed call counts as off.
    jitOn = lua_isfunction(L, -1) && lua_pcall(L, 0, 1, 0) == 0 && lua_toboolean(L, -1);
  }
  lua_settop(L, top);
  if (!jitOn || luaL_loadstring(L, kNumberGetterFactory) != 0) {
    lua_settop(L, top);
    return LUA_NOREF;
  }
  // Becomes the chunk's vararg. A missing ffi library makes the call fail, which ends in LUA_NOREF
  // and leaves fields to their C getters.
  lua_pushlightuserdata(L, const_cast<NumberEntry*>(&kNumberEntry));
  if (lua_pcall(L, 1, 1, 0) != 0) {
    lua_settop(L, top);
    return LUA_NOREF;
  }
  return luaL_ref(L, LUA_REGISTRYINDEX);
}

// Index fallback (upvalue 2: the class): the indexer, or no such member.
int MissingIndex(lua_State* L) {
  const ClassInfo& cls = UpvalueClass(L);
  return ProtectedCall(L, [&] {
    // The indexer matches by argument count, so the stack is cut to exactly self and key.
    lua_settop(L, 2);
    if (cls.indexGet && cls.indexGet->Matches(L)) return cls.indexGet->Call(L);
    throw BindingError(cls.name + " has no member '" + KeyText(L, 2) + "'");
  });
}

// Assignment fallback (upvalue 1: the getters, 2: the class): read-only
// properties and methods refuse, the indexer takes the rest.
int MissingNewIndex(lua_State* L) {
  const ClassInfo& cls = UpvalueClass(L);
  return ProtectedCall(L, [&] {
    lua_settop(L, 3);
    lua_pushvalue(L, 2);
    // The Lua accessor has already tried the setters, so a getter found here means a property that
    // can be read but not assigned.
    lua_rawget(L, lua_upvalueindex(1));
    bool isProperty = !lua_isnil(L, -1);
    lua_pop(L, 1);
    if (isProperty) throw BindingError(cls.name + "." + KeyText(L, 2) + " is read-only");
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.members);
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    bool isMethod = !lua_isnil(L, -1);
    // Removes the looked-up value and the members table, so that the indexer sees self, key and
    // value and nothing else.
    lua_pop(L, 2);
    if (isMethod) throw BindingError("cannot assign to method " + cls.name + "." + KeyText(L, 2));
    if (cls.indexSet && cls.indexSet->Matches(L)) return cls.indexSet->Call(L);
    throw BindingError(cls.name + " has no member '" + KeyText(L, 2) + "'");
  });
}

int InstanceGc(lua_State* L) {
  if (ObjectBox* box = ObjectBox::From(L, 1)) box->~ObjectBox();
  return 0;
}

int InstanceEq(lua_State* L) {
  ObjectBox* a = ObjectBox::From(L, 1);
  ObjectBox* b = ObjectBox::From(L, 2);
  lua_pushboolean(L, a && b && a->object.get() == b->object.get());
  return 1;
}

int InstanceToString(lua_State* L) {
  ObjectBox* box = ObjectBox::From(L, 1);
  std::string text = box ? box->cls->name : "object";
  if (box && box->cls->asObject) {
    const engine::Object* object = box->cls->asObject(box->object.get());
    text += " \"" + object->name() + "\"";
    if (object->destroyed()) text += " (destroyed)";
  }
  lua_pushlstring(L, text.data(), text.size());
  return 1;
}

// __index of class tables: static properties; anything else is nil.
int ClassIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  // Static properties are stored as light userdata pointing at a Property, which tells a hit from
  // the nil of a missing key.
  if (!lua_islightuserdata(L, -1)) {
    lua_pushnil(L);
    return 1;
  }
  return ProtectedCall(L, [&] {
    const auto* property = static_cast<const Property*>(lua_touserdata(L, -1));
    lua_settop(L, 0);
    return property->get->Call(L);
  });
}

// __newindex of class tables: writable static properties; scripts may add
// fields of their own.
int ClassNewIndex(lua_State* L) {
  lua_pushvalue(L, 2);
  lua_rawget(L, lua_upvalueindex(1));
  if (!lua_islightuserdata(L, -1)) {
    lua_pop(L, 1);
    lua_rawset(L, 1);
    return 0;
  }
  return ProtectedCall(L, [&] {
    const auto* property = static_cast<const Property*>(lua_touserdata(L, -1));
    if (!property->set) throw BindingError(property->name + " is read-only");
    // Stack before: table, key, value, property. Popping one and removing index 1 twice leaves the
    // value at index 1, where the setter reads its argument.
    lua_pop(L, 1);
    lua_remove(L, 1);
    lua_remove(L, 1);
    return property->set->Call(L);
  });
}

// Class.New(...) constructs (the class as its one upvalue).
int ClassNew(lua_State* L) {
  const auto& cls = *static_cast<const ClassInfo*>(lua_touserdata(L, lua_upvalueindex(1)));
  return ProtectedCall(L, [&] {
    // Looked up at call time, since the class table exists before ClassBuilder's destructor sets
    // the constructor.
    if (!cls.constructor) throw BindingError(cls.name + " cannot be created from Lua");
    return cls.constructor->Call(L);
  });
}

// Class(...) too: __call gets the class table first.
int ClassCall(lua_State* L) {
  lua_remove(L, 1);
  // ClassNew reads upvalue 1 of the running closure, here ClassCall's own, so both must be created
  // with the class there.
  return ClassNew(L);
}

void SetFunction(lua_State* L, const char* name, lua_CFunction function, int upvalues) {
  lua_pushcclosure(L, function, upvalues);
  lua_setfield(L, -2, name);
}

}  // namespace

bool ClassInfo::DerivesFrom(const ClassInfo* other) const {
  for (const ClassInfo* c = this; c; c = c->base)
    if (c == other) return true;
  return false;
}

ObjectBox* ObjectBox::From(lua_State* L, int idx) {
  // The size is compared before the magic is read, because userdata of another library may be
  // shorter than a box.
  if (lua_type(L, idx) != LUA_TUSERDATA || lua_objlen(L, idx) != sizeof(ObjectBox)) return nullptr;
  auto* box = static_cast<ObjectBox*>(lua_touserdata(L, idx));
  return box->magic == kMagic ? box : nullptr;
}

BindingRegistry::BindingRegistry(LuaStateLifePtr life) : life_(std::move(life)) {
  static std::uint64_t lastId = 0;
  id_ = ++lastId;
  lua_State* L = life_->L;
  lua_pushlightuserdata(L, &registryKey);
  lua_pushlightuserdata(L, this);
  lua_rawset(L, LUA_REGISTRYINDEX);
  // The object cache: its weak values let Lua collect a box that scripts no longer hold, while
  // PushObject can still find a live one.
  lua_newtable(L);
  lua_newtable(L);
  lua_pushliteral(L, "v");
  lua_setfield(L, -2, "__mode");
  lua_setmetatable(L, -2);
  cacheRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  // The chunk is compiled once and kept uncalled; MakeClassTables runs it for each class with that
  // class's tables.
  if (luaL_loadstring(L, kAccessorFactory) != 0) throw BindingError(lua_tostring(L, -1));
  accessorFactoryRef_ = luaL_ref(L, LUA_REGISTRYINDEX);
  numberGetterFactoryRef_ = MakeNumberGetterFactory(L);
}

BindingRegistry::~BindingRegistry() = default;

BindingRegistry& BindingRegistry::From(lua_State* L) {
  lua_pushlightuserdata(L, &registryKey);
  lua_rawget(L, LUA_REGISTRYINDEX);
  auto* registry = static_cast<BindingRegistry*>(lua_touserdata(L, -1));
  lua_pop(L, 1);
  if (!registry) throw BindingError("this Lua state has no binding registry");
  return *registry;
}

const ClassInfo* BindingRegistry::Find(std::type_index type) const {
  auto found = byType_.find(type);
  return found == byType_.end() ? nullptr : found->second;
}

const EnumInfo* BindingRegistry::FindEnum(std::type_index type) const {
  auto found = enumsByType_.find(type);
  return found == enumsByType_.end() ? nullptr : found->second;
}

void BindingRegistry::PushObject(lua_State* L, const ClassInfo& cls, std::shared_ptr<void> object,
                                 const void* key) const {
  lua_rawgeti(L, LUA_REGISTRYINDEX, cacheRef_);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_rawget(L, -2);
  if (ObjectBox* box = ObjectBox::From(L, -1)) {
    // Seen before through a base class: remember the more derived one.
    if (box->cls != &cls && cls.DerivesFrom(box->cls)) {
      // The stored pointer must match box->cls, so both change together with the metatable. A
      // later push through a base class leaves the box alone.
      box->cls = &cls;
      box->object = std::move(object);
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
      lua_setmetatable(L, -2);
    }
    lua_remove(L, -2);
    return;
  }
  lua_pop(L, 1);
  void* memory = lua_newuserdata(L, sizeof(ObjectBox));
  auto* box = new (memory) ObjectBox;
  box->cls = &cls;
  box->object = std::move(object);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
  // Set after the box is constructed, so that __gc finds a complete object to destroy.
  lua_setmetatable(L, -2);
  lua_pushlightuserdata(L, const_cast<void*>(key));
  lua_pushvalue(L, -2);
  lua_rawset(L, -4);
  lua_remove(L, -2);
}

void* BindingRegistry::CheckObject(lua_State* L, int idx, const ClassInfo& cls) const {
  ObjectBox* box = ObjectBox::From(L, idx);
  if (!box) throw BindingError(cls.name + " expected, got " + DescribeArgument(L, idx));
  void* pointer = box->object.get();
  const ClassInfo* c = box->cls;
  if (c == &cls && !c->asObject) return pointer;  // the common case
  while (c != &cls && c->base) {
    // Each step may shift the address, as with several base classes, so the pointer has to be
    // converted level by level.
    pointer = c->toBase(pointer);
    c = c->base;
  }
  if (c != &cls) throw BindingError(cls.name + " expected, got " + box->cls->name);
  // asObject expects the pointer as the box's own class stored it, hence box->object and not the
  // converted pointer.
  if (box->cls->asObject && box->cls->asObject(box->object.get())->destroyed())
    throw BindingError(cls.name + " expected, got a destroyed " + box->cls->name);
  return pointer;
}

// A destroyed engine object still counts as one here; CheckObject is what refuses it.
bool BindingRegistry::IsObject(lua_State* L, int idx, const ClassInfo& cls) const {
  ObjectBox* box = ObjectBox::From(L, idx);
  return box && box->cls->DerivesFrom(&cls);
}

ClassInfo& BindingRegistry::NewClass(std::type_index type, const std::string& fullName, const ClassInfo* base) {
  // Checked before anything is stored, so a duplicate leaves the registry and the Lua globals as
  // they were.
  if (Find(type)) throw BindingError("class registered twice: " + fullName);
  // A deque keeps its elements in place when it grows at the end; the closures made below hold
  // this address.
  ClassInfo& cls = classes_.emplace_back();
  cls.name = fullName;
  cls.base = base;
  byType_.emplace(type, &cls);
  MakeClassTables(cls);
  Publish(fullName, cls.classTable);
  return cls;
}

// Enum calls NewClass with the same type first, which throws on a duplicate, so the emplace finds
// a free slot. Summaries joins the two records by their shared name.
EnumInfo& BindingRegistry::NewEnum(std::type_index type, const std::string& fullName) {
  EnumInfo& info = enums_.emplace_back();
  info.name = fullName;
  enumsByType_.emplace(type, &info);
  return info;
}

// Inheritance is a copy made here: members added to the base after this class was registered do
// not reach it. The four tables come first because the metatable and class table capture them, and
// AddMethod and AddProperty later fill the same tables.
void BindingRegistry::MakeClassTables(ClassInfo& cls) {
  lua_State* L = life_->L;
  // Copies into the table on top of the stack. lua_next needs its key left in place, so a
  // duplicate key is slid under the value and the pair is set into -5, the destination.
  auto copyFrom = [&](int fromRef) {
    if (!cls.base) return;
    lua_rawgeti(L, LUA_REGISTRYINDEX, fromRef);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
      lua_pushvalue(L, -2);
      lua_insert(L, -2);
      lua_rawset(L, -5);
    }
    lua_pop(L, 1);
  };
  auto* info = static_cast<void*>(&cls);

  lua_newtable(L);  // instance members, inherited ones first
  if (cls.base) copyFrom(cls.base->members);
  cls.members = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  if (cls.base) copyFrom(cls.base->getters);
  cls.getters = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_newtable(L);
  if (cls.base) copyFrom(cls.base->setters);
  cls.setters = luaL_ref(L, LUA_REGISTRYINDEX);
  // Static properties start empty even with a base; only class table fields are copied from it.
  lua_newtable(L);
  cls.statics = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_newtable(L);  // instance metatable
  lua_rawgeti(L, LUA_REGISTRYINDEX, accessorFactoryRef_);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.members);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.setters);
  // Fills upvalue 1, which MissingIndex does not use, so that the class lands in upvalue 2.
  lua_pushnil(L);
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, MissingIndex, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
  lua_pushlightuserdata(L, info);
  lua_pushcclosure(L, MissingNewIndex, 2);
  lua_call(L, 5, 2);
  lua_setfield(L, -3, "__newindex");
  lua_setfield(L, -2, "__index");
  SetFunction(L, "__gc", InstanceGc, 0);
  SetFunction(L, "__eq", InstanceEq, 0);
  SetFunction(L, "__tostring", InstanceToString, 0);
  cls.metatable = luaL_ref(L, LUA_REGISTRYINDEX);

  lua_newtable(L);  // the class table: methods as raw fields
  if (cls.base) copyFrom(cls.base->classTable);
  lua_pushlightuserdata(L, info);
  SetFunction(L, "New", ClassNew, 1);
  lua_newtable(L);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.statics);
  lua_pushlightuserdata(L, info);
  SetFunction(L, "__index", ClassIndex, 2);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.statics);
  lua_pushlightuserdata(L, info);
  SetFunction(L, "__newindex", ClassNewIndex, 2);
  lua_pushlightuserdata(L, info);
  SetFunction(L, "__call", ClassCall, 1);
  lua_setmetatable(L, -2);
  cls.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
}

// Stores the table at its dotted name, creating namespace tables on the way.
void BindingRegistry::Publish(const std::string& fullName, int tableRef) {
  // For "ClientHost.AppConst" the dot is at 10: the loop fetches or creates ClientHost, start
  // becomes 11, and AppConst is stored in it. A name without a dot goes straight into the globals.
  lua_State* L = life_->L;
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  std::size_t start = 0;
  for (std::size_t dot; (dot = fullName.find('.', start)) != std::string::npos; start = dot + 1) {
    lua_pushlstring(L, fullName.data() + start, dot - start);
    lua_rawget(L, -2);
    // A non-table value at that name is replaced; an existing table, such as a class table, is
    // reused, and raw access keeps its metatable out of it.
    if (!lua_istable(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushlstring(L, fullName.data() + start, dot - start);
      lua_pushvalue(L, -2);
      lua_rawset(L, -4);
    }
    lua_remove(L, -2);
  }
  lua_pushstring(L, fullName.c_str() + start);
  lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

const Callable* BindingRegistry::Own(std::unique_ptr<Callable> callable) {
  // Lua closures hold the callable's address, which stays the same when the vector grows because
  // it holds pointers.
  callables_.push_back(std::move(callable));
  return callables_.back().get();
}

void BindingRegistry::AddMethod(ClassInfo& cls, const std::string& name, const Callable* callable) {
  lua_State* L = life_->L;
  for (int ref : {cls.members, cls.classTable}) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    lua_pushstring(L, name.c_str());
    PushCallable(L, callable);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

// On a read, the accessor looks at methods before getters, so a method of the same name hides the
// property.
void BindingRegistry::AddProperty(ClassInfo& cls, const std::string& name, const Callable* get,
                                  const Callable* set) {
  lua_State* L = life_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
  lua_pushstring(L, name.c_str());
  PushCallable(L, get);
  lua_rawset(L, -3);
  lua_pop(L, 1);
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.setters);
  lua_pushstring(L, name.c_str());
  if (set)
    PushCallable(L, set);
  else
    lua_pushnil(L);  // a read-only override of a writable base property
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void BindingRegistry::AddNumberField(ClassInfo& cls, const std::string& name, const Callable* get,
                                     const Callable* set, NumberReader::Read read, bool boolean) {
  // Installs the checked getter first; it stays in use when there is no factory, and is otherwise
  // replaced below by one that falls back to it.
  AddProperty(cls, name, get, set);
  if (numberGetterFactoryRef_ == LUA_NOREF) return;
  NumberReader& reader = numberReaders_.emplace_back(NumberReader{&cls, std::move(read)});
  lua_State* L = life_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.getters);
  lua_pushstring(L, name.c_str());
  lua_rawgeti(L, LUA_REGISTRYINDEX, numberGetterFactoryRef_);
  lua_pushlightuserdata(L, &reader);
  // A derived class inherits this getter by copy, but its boxes have another metatable, so their
  // reads go to the checked getter.
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
  PushCallable(L, get);
  lua_pushboolean(L, boolean);
  lua_call(L, 4, 1);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

void BindingRegistry::AddStatic(ClassInfo& cls, const std::string& name, const Callable* get,
                                const Callable* set) {
  Property& property = properties_.emplace_back(Property{cls.name + "." + name, get, set});
  lua_State* L = life_->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, cls.statics);
  lua_pushstring(L, name.c_str());
  lua_pushlightuserdata(L, &property);
  lua_rawset(L, -3);
  lua_pop(L, 1);
}

namespace {

// The string keys of the table at a registry ref, sorted.
std::vector<std::string> KeysOf(lua_State* L, int ref) {
  std::vector<std::string> keys;
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    // Only the value is popped; lua_next continues from the key. The type test also keeps
    // lua_tostring from rewriting a number key, which would break the traversal.
    lua_pop(L, 1);
    if (lua_type(L, -1) == LUA_TSTRING) keys.emplace_back(lua_tostring(L, -1));
  }
  lua_pop(L, 1);
  std::sort(keys.begin(), keys.end());
  return keys;
}

bool HasKey(lua_State* L, int ref, const std::string& key) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
  lua_getfield(L, -1, key.c_str());
  bool has = !lua_isnil(L, -1);
  lua_pop(L, 2);
  return has;
}

}  // namespace

std::vector<ClassSummary> BindingRegistry::Summaries() const {
  lua_State* L = life_->L;
  std::vector<ClassSummary> summaries;
  for (const ClassInfo& cls : classes_) {
    ClassSummary& summary = summaries.emplace_back();
    summary.name = cls.name;
    if (cls.base) summary.base = cls.base->name;
    summary.creatable = cls.constructor != nullptr;
    summary.methods = KeysOf(L, cls.members);
    for (const std::string& name : KeysOf(L, cls.getters))
      summary.properties.push_back({name, HasKey(L, cls.setters, name)});
    for (const std::string& name : KeysOf(L, cls.statics)) {
      lua_rawgeti(L, LUA_REGISTRYINDEX, cls.statics);
      lua_getfield(L, -1, name.c_str());
      const auto* property = static_cast<const Property*>(lua_touserdata(L, -1));
      lua_pop(L, 2);
      summary.statics.push_back({name, property && property->set});
    }
    // The summary points into enums_, so it must not be used after the registry is gone.
    for (const EnumInfo& info : enums_)
      if (info.name == cls.name) summary.enumeration = &info;
  }
  std::sort(summaries.begin(), summaries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return summaries;
}

void BindingRegistry::SetConstructor(ClassInfo& cls, const Callable* constructor) { cls.constructor = constructor; }

}  // namespace qz
