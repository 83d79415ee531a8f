/*
 * Encodes and decodes protocol-buffers wire data for Lua, with each piece of data held in a Lua
 * string. Decoders build an Input cursor from the string and an optional start position, advance
 * it through the shared read helpers, and finish by returning the next position so that calls can
 * be chained. Encoders check their number and push a new string. Errors leave through luaL_error,
 * which does not return, so the code after a failed check never runs.
 */
#include "lua/PbModule.h"

#include <bit>
#include <cstdint>

#include "lua/binding/LuaHeaders.h"

// Written in the style of a C module: no C++ object with a destructor lives
// in these functions, so raising a Lua error from them is safe.
namespace qz {
namespace {

// The low three bits of a field key hold one of these; the values 3 and 4 have no name here and
// ReadValue rejects them.
enum WireType { kVarint = 0, kFixed64 = 1, kLengthDelimited = 2, kFixed32 = 5 };

// A cursor over a Lua string without copying it, so the string must stay on the stack while the
// cursor is in use. The readers rely on pos never exceeding size: they compute size - pos
// unsigned, which would wrap otherwise.
struct Input {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;  // 0-based
};

Input CheckInput(lua_State* L, int idx, int posIdx) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, idx, &size);
  lua_Integer pos = luaL_optinteger(L, posIdx, 1);
  // One past the end is accepted, because that is the next position returned after the last value:
  // 6 is valid for a five-byte string, though reading a value there fails as truncated.
  if (pos < 1 || static_cast<std::size_t>(pos) > size + 1) luaL_error(L, "pb: position %d outside the data", static_cast<int>(pos));
  return Input{reinterpret_cast<const unsigned char*>(data), size, static_cast<std::size_t>(pos - 1)};
}

std::int64_t CheckInt64(lua_State* L, int idx) {
  lua_Number n = luaL_checknumber(L, idx);
  // The negated form also rejects NaN. The upper bound is exclusive because 2^63 itself does not
  // fit a signed 64-bit integer.
  if (!(n >= -9223372036854775808.0 && n < 9223372036854775808.0)) luaL_error(L, "pb: number out of 64-bit range");
  return static_cast<std::int64_t>(n);
}

// Takes seven bits per byte, lowest group first, until a byte has its top bit clear. The bytes AC
// 02 give 0x2c | (2 << 7) = 300.
std::uint64_t ReadVarint(lua_State* L, Input& in) {
  std::uint64_t value = 0;
  for (int shift = 0; shift < 70; shift += 7) {
    if (in.pos >= in.size) luaL_error(L, "pb: truncated varint at %d", static_cast<int>(in.pos + 1));
    unsigned char byte = in.data[in.pos++];
    // At the tenth byte 63 bits are already filled, so only its lowest data bit still fits.
    if (shift == 63 && (byte & 0x7e)) luaL_error(L, "pb: varint too long at %d", static_cast<int>(in.pos));
    value |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
    if (!(byte & 0x80)) return value;
  }
  luaL_error(L, "pb: varint too long at %d", static_cast<int>(in.pos));
  return 0;
}

// 300 is written as AC 02. The loop body runs before the test, so zero still produces one byte.
void PushVarint(luaL_Buffer* buffer, std::uint64_t value) {
  do {
    auto byte = static_cast<unsigned char>(value & 0x7f);
    value >>= 7;
    if (value) byte |= 0x80;
    luaL_addchar(buffer, static_cast<char>(byte));
  } while (value);
}

std::uint64_t ReadFixed(lua_State* L, Input& in, int bytes) {
  if (in.size - in.pos < static_cast<std::size_t>(bytes))
    luaL_error(L, "pb: truncated fixed%d at %d", bytes * 8, static_cast<int>(in.pos + 1));
  std::uint64_t value = 0;
  // Assembling the value by shifts makes the byte order little-endian whatever the host uses.
  for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(in.data[in.pos + i]) << (8 * i);
  in.pos += static_cast<std::size_t>(bytes);
  return value;
}

void PushFixed(lua_State* L, std::uint64_t value, int bytes) {
  char out[8];
  for (int i = 0; i < bytes; ++i) out[i] = static_cast<char>((value >> (8 * i)) & 0xff);
  lua_pushlstring(L, out, static_cast<std::size_t>(bytes));
}

std::size_t ReadLength(lua_State* L, Input& in) {
  std::uint64_t length = ReadVarint(L, in);
  // The comparison happens in 64 bits, before the length is narrowed to size_t, and guarantees
  // that callers can take that many bytes from the cursor.
  if (length > in.size - in.pos) luaL_error(L, "pb: length %d at %d runs past the end", static_cast<int>(length), static_cast<int>(in.pos));
  return static_cast<std::size_t>(length);
}

// Pushes the 1-based next position above the results already on the stack, and counts it in the
// number of return values.
int Return(lua_State* L, const Input& in, int values) {
  lua_pushinteger(L, static_cast<lua_Integer>(in.pos + 1));
  return values + 1;
}

int EncodeVarint(lua_State* L) {
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  PushVarint(&buffer, static_cast<std::uint64_t>(CheckInt64(L, 1)));
  luaL_pushresult(&buffer);
  return 1;
}

int DecodeVarint(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  // Going through the signed type turns the ten-byte form of -1 back into -1 instead of a huge
  // positive number.
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(ReadVarint(L, in))));
  return Return(L, in, 1);
}

int ZigzagEncode(lua_State* L) {
  std::int64_t n = CheckInt64(L, 1);
  // The arithmetic shift yields all ones for a negative number and zero otherwise, so 1 becomes 2,
  // -1 becomes 1 and -2 becomes 3.
  auto encoded = (static_cast<std::uint64_t>(n) << 1) ^ static_cast<std::uint64_t>(n >> 63);
  lua_pushnumber(L, static_cast<lua_Number>(encoded));
  return 1;
}

int ZigzagDecode(lua_State* L) {
  lua_Number n = luaL_checknumber(L, 1);
  if (!(n >= 0 && n < 18446744073709551616.0)) luaL_error(L, "pb: zigzag value out of range");
  auto encoded = static_cast<std::uint64_t>(n);
  // The low bit selects the sign: 3 gives 1 ^ -1 = -2, and 4 gives 2 ^ 0 = 2.
  auto decoded = static_cast<std::int64_t>(encoded >> 1) ^ -static_cast<std::int64_t>(encoded & 1);
  lua_pushnumber(L, static_cast<lua_Number>(decoded));
  return 1;
}

int EncodeFixed32(lua_State* L) {
  // Only the low 32 bits are kept. -1 is written as FF FF FF FF, which decode_fixed32 reads back
  // as 4294967295 because it returns the unsigned value.
  PushFixed(L, static_cast<std::uint32_t>(CheckInt64(L, 1)), 4);
  return 1;
}

int DecodeFixed32(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  lua_pushnumber(L, static_cast<lua_Number>(ReadFixed(L, in, 4)));
  return Return(L, in, 1);
}

int EncodeFixed64(lua_State* L) {
  PushFixed(L, static_cast<std::uint64_t>(CheckInt64(L, 1)), 8);
  return 1;
}

int DecodeFixed64(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(ReadFixed(L, in, 8))));
  return Return(L, in, 1);
}

int EncodeFloat(lua_State* L) {
  // Narrowing to float rounds, so 0.1 does not come back from decode_float as exactly the same Lua
  // number.
  PushFixed(L, std::bit_cast<std::uint32_t>(static_cast<float>(luaL_checknumber(L, 1))), 4);
  return 1;
}

int DecodeFloat(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  lua_pushnumber(L, std::bit_cast<float>(static_cast<std::uint32_t>(ReadFixed(L, in, 4))));
  return Return(L, in, 1);
}

int EncodeDouble(lua_State* L) {
  PushFixed(L, std::bit_cast<std::uint64_t>(static_cast<double>(luaL_checknumber(L, 1))), 8);
  return 1;
}

int DecodeDouble(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  lua_pushnumber(L, std::bit_cast<double>(ReadFixed(L, in, 8)));
  return Return(L, in, 1);
}

int EncodeKey(lua_State* L) {
  lua_Integer field = luaL_checkinteger(L, 1);
  lua_Integer wire = luaL_checkinteger(L, 2);
  // The limit is 2^29 - 1, which leaves three bits for the wire type in a 32-bit key.
  if (field < 1 || field > 536870911) luaL_error(L, "pb: field number %d out of range", static_cast<int>(field));
  if (wire < 0 || wire > 5) luaL_error(L, "pb: wire type %d out of range", static_cast<int>(wire));
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  // Field 1 with wire type 2 gives (1 << 3) | 2 = 10, a single byte 0A.
  PushVarint(&buffer, (static_cast<std::uint64_t>(field) << 3) | static_cast<std::uint64_t>(wire));
  luaL_pushresult(&buffer);
  return 1;
}

int DecodeKey(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  std::uint64_t key = ReadVarint(L, in);
  if ((key >> 3) == 0 || (key >> 3) > 536870911) luaL_error(L, "pb: invalid field number at %d", static_cast<int>(in.pos));
  lua_pushinteger(L, static_cast<lua_Integer>(key >> 3));
  lua_pushinteger(L, static_cast<lua_Integer>(key & 7));
  return Return(L, in, 2);
}

int EncodeBytes(lua_State* L) {
  std::size_t size = 0;
  const char* data = luaL_checklstring(L, 1, &size);
  luaL_Buffer buffer;
  luaL_buffinit(L, &buffer);
  // The length goes first, so "hi" becomes 02 68 69 and an empty string a single zero byte.
  PushVarint(&buffer, size);
  luaL_addlstring(&buffer, data, size);
  luaL_pushresult(&buffer);
  return 1;
}

int DecodeBytes(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  std::size_t length = ReadLength(L, in);
  lua_pushlstring(L, reinterpret_cast<const char*>(in.data + in.pos), length);
  in.pos += length;
  return Return(L, in, 1);
}

// Reads the value of one field of the given wire type and pushes it.
void ReadValue(lua_State* L, Input& in, lua_Integer wire) {
  // Each case that returns leaves exactly one value on the stack, which Skip and Decode count on.
  // The wire type does not tell floats from integers: a float 1.0 arrives as the integer
  // 1065353216.
  switch (wire) {
    case kVarint:
      lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(ReadVarint(L, in))));
      break;
    case kFixed64:
      lua_pushnumber(L, static_cast<lua_Number>(static_cast<std::int64_t>(ReadFixed(L, in, 8))));
      break;
    case kFixed32:
      lua_pushnumber(L, static_cast<lua_Number>(ReadFixed(L, in, 4)));
      break;
    case kLengthDelimited: {
      std::size_t length = ReadLength(L, in);
      lua_pushlstring(L, reinterpret_cast<const char*>(in.data + in.pos), length);
      in.pos += length;
      break;
    }
    default:
      luaL_error(L, "pb: unsupported wire type %d at %d", static_cast<int>(wire), static_cast<int>(in.pos));
  }
}

int Skip(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  ReadValue(L, in, luaL_checkinteger(L, 3));
  // The value was read only to move the cursor and check its bounds.
  lua_pop(L, 1);
  return Return(L, in, 0);
}

// Builds one entry per field in wire order, so repeated fields stay separate and nested messages
// remain strings for the script to decode again. The bytes 08 96 01 give one entry with field 1,
// wire type 0 and value 150; empty input gives an empty table.
int Decode(lua_State* L) {
  Input in = CheckInput(L, 1, 2);
  lua_newtable(L);
  int count = 0;
  while (in.pos < in.size) {
    std::uint64_t key = ReadVarint(L, in);
    if ((key >> 3) == 0) luaL_error(L, "pb: invalid field number at %d", static_cast<int>(in.pos));
    lua_createtable(L, 0, 3);
    lua_pushinteger(L, static_cast<lua_Integer>(key >> 3));
    lua_setfield(L, -2, "field");
    lua_pushinteger(L, static_cast<lua_Integer>(key & 7));
    lua_setfield(L, -2, "wiretype");
    ReadValue(L, in, static_cast<lua_Integer>(key & 7));
    lua_setfield(L, -2, "value");
    lua_rawseti(L, -2, ++count);
  }
  return 1;
}

}  // namespace

int luaopen_pb(lua_State* L) {
  const luaL_Reg functions[] = {
      {"encode_varint", EncodeVarint}, {"decode_varint", DecodeVarint}, {"zigzag_encode", ZigzagEncode},
      {"zigzag_decode", ZigzagDecode}, {"encode_fixed32", EncodeFixed32}, {"decode_fixed32", DecodeFixed32},
      {"encode_fixed64", EncodeFixed64}, {"decode_fixed64", DecodeFixed64}, {"encode_float", EncodeFloat},
      {"decode_float", DecodeFloat}, {"encode_double", EncodeDouble}, {"decode_double", DecodeDouble},
      {"encode_key", EncodeKey}, {"decode_key", DecodeKey}, {"encode_bytes", EncodeBytes},
      {"decode_bytes", DecodeBytes}, {"skip", Skip}, {"decode", Decode}, {nullptr, nullptr}};
  lua_newtable(L);
  // With a null name the functions go into the table on top of the stack, and no global is
  // created. The null pair that closes the array is what ends the registration.
  luaL_register(L, nullptr, functions);
  lua_pushinteger(L, kVarint);
  lua_setfield(L, -2, "VARINT");
  lua_pushinteger(L, kFixed64);
  lua_setfield(L, -2, "FIXED64");
  lua_pushinteger(L, kLengthDelimited);
  lua_setfield(L, -2, "LENGTH_DELIMITED");
  lua_pushinteger(L, kFixed32);
  lua_setfield(L, -2, "FIXED32");
  return 1;
}

}  // namespace qz
