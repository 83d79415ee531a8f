/*
 * Drives the script-side pb module from a table of Lua snippets, comparing what a snippet returns,
 * or the error it raises, with a literal string. One parameterised body serves both kinds, and the
 * expected text tells it which kind it has. A case gets its own Lua host, so no global carries
 * over to the next.
 */
#include <gtest/gtest.h>

#include "lua/LuaTestHost.h"
#include "support/TestSupport.h"

namespace {

using luatest::LuaTestHost;

struct PbCase {
  const char* code;
  const char* expected;
};

class PbModuleTest : public testing::TestWithParam<PbCase> {};

TEST_P(PbModuleTest, WireFormat) {
  LuaTestHost host;
  // The parentheses around gsub drop its second result, the number of replacements, so hex gives
  // exactly one value.
  host.Run("pb = require('pb') function hex(s) return (s:gsub('.', function(c) return string.format('%02x', c:byte()) end)) end");
  const PbCase& c = GetParam();
  std::string expected = c.expected;
  // The prefix is seven characters, hence substr(7). An error only has to contain the rest, while
  // a result must match in full.
  if (expected.starts_with("error: "))
    EXPECT_NE(host.ErrorOf(c.code).find(expected.substr(7)), std::string::npos) << host.ErrorOf(c.code);
  else
    EXPECT_EQ(host.Eval(c.code), expected) << c.code;
}

// Positions count from 1 and decoders also return the position after what they read: 300 is ac 02,
// so the next is 3. Key 150 with wire type 2 is 150 * 8 + 2 = 1202, again two bytes. Lua's '\011'
// is decimal 11, field 1 with wire type 3. The index keeps test names unique even if two cases
// expect the same text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PbModuleTest,
    testing::Values(PbCase{"return hex(pb.encode_varint(1)) .. hex(pb.encode_varint(300))", "01ac02"},
                    PbCase{"return hex(pb.encode_varint(-1))", "ffffffffffffffffff01"},
                    PbCase{"local v, n = pb.decode_varint('\\172\\002') return v .. ',' .. n", "300,3"},
                    PbCase{"return pb.decode_varint(pb.encode_varint(-5))", "-5"},
                    PbCase{"return pb.zigzag_encode(-1) .. ',' .. pb.zigzag_encode(1) .. ',' .. pb.zigzag_decode(3)", "1,2,-2"},
                    PbCase{"return hex(pb.encode_fixed32(1)) .. ',' .. pb.decode_fixed32(pb.encode_fixed32(4000000000))",
                           "01000000,4000000000"},
                    PbCase{"return pb.decode_fixed64(pb.encode_fixed64(-7)) .. ',' .. pb.decode_double(pb.encode_double(2.5))",
                           "-7,2.5"},
                    PbCase{"return pb.decode_float(pb.encode_float(0.5))", "0.5"},
                    PbCase{"local f, w, n = pb.decode_key(pb.encode_key(150, 2)) return f .. ',' .. w .. ',' .. n", "150,2,3"},
                    PbCase{"local s, n = pb.decode_bytes(pb.encode_bytes('hi') .. 'x') return s .. ',' .. n", "hi,4"},
                    PbCase{"local m = pb.encode_key(1, 0) .. pb.encode_varint(150) .. pb.encode_key(2, 2) .. pb.encode_bytes('ab')\n"
                           "local d = pb.decode(m) return #d .. ':' .. d[1].field .. '=' .. d[1].value .. ',' .. d[2].field .. '=' .. d[2].value",
                           "2:1=150,2=ab"},
                    PbCase{"return pb.skip(pb.encode_varint(300) .. 'z', 1, 0)", "3"},
                    PbCase{"pb.decode_varint('\\255\\255')", "error: truncated varint at 3"},
                    PbCase{"pb.decode_varint(string.rep('\\255', 10) .. '\\001')", "error: varint too long"},
                    PbCase{"pb.decode_bytes('\\005ab')", "error: runs past the end"},
                    PbCase{"pb.decode_fixed32('abc')", "error: truncated fixed32"},
                    PbCase{"pb.decode('\\011')", "error: unsupported wire type 3"},
                    PbCase{"pb.decode_varint('a', 5)", "error: position 5 outside the data"}),
    [](const testing::TestParamInfo<PbCase>& info) { return testsupport::CaseName(std::to_string(info.index) + " gives " + info.param.expected); });

}  // namespace
