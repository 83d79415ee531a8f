#pragma once

struct lua_State;

namespace qz {

// Opens the "pb" module: the protocol-buffers wire format on Lua strings.
//   pb.encode_varint(n), pb.decode_varint(s [, pos]) -> n, nextpos
//   pb.zigzag_encode(n), pb.zigzag_decode(n)
//   pb.encode_fixed32(n), pb.decode_fixed32(s [, pos]) -> n, nextpos
//   pb.encode_fixed64(n), pb.decode_fixed64(s [, pos]) -> n, nextpos
//   pb.encode_float(x), pb.decode_float(s [, pos]), pb.encode_double(x), pb.decode_double(s [, pos])
//   pb.encode_key(field, wiretype), pb.decode_key(s [, pos]) -> field, wiretype, nextpos
//   pb.encode_bytes(s) (length-delimited), pb.decode_bytes(s [, pos]) -> bytes, nextpos
//   pb.skip(s, pos, wiretype) -> nextpos
//   pb.decode(s) -> { {field=, wiretype=, value=}, ... }
// Positions are 1-based like Lua's string functions. Varints hold signed
// 64-bit values (negative numbers take ten bytes); Lua numbers are exact up
// to 2^53. Malformed input raises an error naming the position.
int luaopen_pb(lua_State* L);

}  // namespace qz
