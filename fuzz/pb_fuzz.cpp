// The pb wire-format module of the Lua host: every decoder, on any bytes and
// at any position, returns values or raises a Lua error, never a crash.
// Byte 0 picks the position and byte 1 the wire type for skip; the rest is
// the encoded string.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "lua/PbModule.h"
#include "lua/binding/LuaHeaders.h"

namespace {

constexpr const char* kDecoders[] = {"decode_varint", "decode_fixed32", "decode_fixed64", "decode_float",
                                     "decode_double", "decode_key",     "decode_bytes",   "decode"};

lua_State* OpenState() {
  lua_State* L = luaL_newstate();
  if (L == nullptr) std::abort();
  luaL_openlibs(L);
  qz::luaopen_pb(L);
  lua_setglobal(L, "pb");
  return L;
}

// Calls pb.<name>(bytes, position [, wire]); a Lua error is an accepted answer.
void Call(lua_State* L, const char* name, const char* bytes, std::size_t size, lua_Integer position,
          const lua_Integer* wire) {
  int top = lua_gettop(L);
  lua_getglobal(L, "pb");
  lua_getfield(L, -1, name);
  lua_pushlstring(L, bytes, size);
  lua_pushinteger(L, position);
  int arguments = 2;
  if (wire) {
    lua_pushinteger(L, *wire);
    ++arguments;
  }
  if (lua_pcall(L, arguments, LUA_MULTRET, 0) != 0 && !lua_isstring(L, -1)) std::abort();
  lua_settop(L, top);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static lua_State* L = OpenState();
  if (size < 2) return 0;
  const char* bytes = reinterpret_cast<const char*>(data + 2);
  std::size_t length = size - 2;
  // Mostly inside the string, sometimes just outside either end.
  lua_Integer position = static_cast<lua_Integer>(data[0] % (length + 3)) - 1;
  for (const char* name : kDecoders) Call(L, name, bytes, length, position, nullptr);
  lua_Integer wire = data[1] % 8;
  Call(L, "skip", bytes, length, position, &wire);
  lua_gc(L, LUA_GCSTEP, 0);
  return 0;
}
