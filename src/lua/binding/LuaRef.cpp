/*
 * Holds Lua values through shared slots in the registry of their state. Each slot also shares
 * ownership of the life record, so a reference that outlives the state can still find out that it
 * is dead.
 */
#include "lua/binding/LuaRef.h"

#include "lua/binding/LuaError.h"
#include "lua/binding/LuaHeaders.h"

namespace qz {

struct LuaRef::Slot {
  LuaStateLifePtr life;
  int ref = LUA_NOREF;
  const void* identity = nullptr;

  Slot(LuaStateLifePtr owner, int reference, const void* id)
      : life(std::move(owner)), ref(reference), identity(id) {}
  ~Slot() {
    // Skipped once the state is marked closed, since lua_close frees the whole registry.
    if (life && life->alive) luaL_unref(life->L, LUA_REGISTRYINDEX, ref);
  }
  Slot(const Slot&) = delete;
  Slot& operator=(const Slot&) = delete;
};

LuaRef::LuaRef(const LuaStateLifePtr& life, lua_State* L, int idx) {
  if (!life || !life->alive) throw BindingError("cannot reference a value of a closed Lua state");
  // Read before the push, after which an idx such as -2 would name another value.
  const void* identity = lua_topointer(L, idx);
  lua_pushvalue(L, idx);
  int ref = luaL_ref(L, LUA_REGISTRYINDEX);
  slot_ = std::make_shared<Slot>(life, ref, identity);
}

bool LuaRef::alive() const { return slot_ && slot_->life->alive; }

void LuaRef::Push(lua_State* L) const {
  if (!slot_) throw BindingError("empty Lua reference");
  if (!slot_->life->alive) throw BindingError("Lua reference used after its state was closed");
  lua_rawgeti(L, LUA_REGISTRYINDEX, slot_->ref);
}

// References made separately from one table have different slots but the same address. The life is
// compared as well, because another state may reuse that address. Two empty references are equal.
bool LuaRef::operator==(const LuaRef& other) const {
  if (slot_ == other.slot_) return true;
  if (!slot_ || !other.slot_) return false;
  return slot_->life == other.slot_->life && slot_->identity == other.slot_->identity;
}

const LuaStateLifePtr& LuaRef::life() const {
  static const LuaStateLifePtr none;
  return slot_ ? slot_->life : none;
}

}  // namespace qz
