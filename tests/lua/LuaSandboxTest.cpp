/*
 * Checks what sandboxed scripts lose, what they keep and which files they can reach. Two suites
 * are tables of Lua chunks: a row runs in a new LuaTestHost, and its value, as the text Eval
 * gives, is compared with the expected one. Single tests cover the parts that need the C++ side:
 * number getters that hold on to the FFI, os.exit turned into a quit request, and bytecode files
 * refused by the script loaders. The path rules are tested with real files and also on
 * LuaSandbox::Resolve alone.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "LuaTestHost.h"
#include "engine/Application.h"
#include "compression/Encoding.h"
#include "lua/LuaSandbox.h"

namespace {

using luatest::LuaTestHost;

struct SandboxCase {
  const char* what;
  const char* code;      // a chunk body that returns one value
  const char* expected;  // the value as text
};

void PrintTo(const SandboxCase& c, std::ostream* out) { *out << c.what; }

class LuaSandboxRemovedTest : public ::testing::TestWithParam<SandboxCase> {};

// Each call that reaches the OS past the data folder, or the VM's insides.
TEST_P(LuaSandboxRemovedTest, IsGone) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval(GetParam().code), GetParam().expected);
}

const SandboxCase kRemoved[] = {
    {"os_execute", "return os.execute", "nil"},
    {"os_tmpname", "return os.tmpname", "nil"},
    {"os_setlocale", "return os.setlocale", "nil"},
    {"io_popen", "return io.popen", "nil"},
    {"io_tmpfile", "return io.tmpfile", "nil"},
    {"package_loadlib", "return package.loadlib", "nil"},
    {"package_cpath", "return package.cpath", ""},
    {"c_searchers", "return #package.loaders", "2"},
    {"c_module_search", "local ok, e = pcall(require, 'no_such_module') return e:find('.so', 1, true) == nil", "true"},
    {"os_getenv", "return os.getenv('HOME')", "nil"},
    {"require_ffi", "return (pcall(require, 'ffi'))", "false"},
    {"loaded_ffi", "return package.loaded.ffi", "nil"},
    {"string_buffer", "return (pcall(require, 'string.buffer'))", "false"},
    {"jit_util", "return (pcall(require, 'jit.util'))", "false"},
    {"jit_profile", "return (pcall(require, 'jit.profile'))", "false"},
    {"jit_attach", "return jit.attach", "nil"},
    {"debug_getupvalue", "return debug.getupvalue", "nil"},
    {"debug_getregistry", "return debug.getregistry", "nil"},
    {"debug_setmetatable", "return debug.setmetatable", "nil"},
    {"debug_sethook", "return debug.sethook", "nil"},
    {"loaded_debug_too", "return package.loaded.debug.getlocal", "nil"},
    {"load_bytecode", "return select(2, load(string.dump(function() end))):match('wrong mode') ~= nil", "true"},
    {"loadstring_bytecode", "return (loadstring(string.dump(function() end)))", "nil"},
    {"load_reader_bytecode",
     "local s = string.dump(function() end) return (load(function() local c = s s = nil return c end))", "nil"},
};
INSTANTIATE_TEST_SUITE_P(Calls, LuaSandboxRemovedTest, ::testing::ValuesIn(kRemoved),
                         [](const auto& info) { return std::string(info.param.what); });

// What scripts keep.
TEST(LuaSandboxTest, KeepsTheLanguageLibraries) {
  LuaTestHost host;
  EXPECT_EQ(host.Eval("return string.format('%d-%s', 7, table.concat({'a', 'b'}))"), "7-ab");
  EXPECT_EQ(host.Eval("return math.floor(2.5) + bit.band(6, 3)"), "4");
  EXPECT_EQ(host.Eval("return type(os.time()) .. type(os.clock()) .. type(os.date('%Y'))"), "numbernumberstring");
  EXPECT_EQ(host.Eval("return coroutine.wrap(function() coroutine.yield(5) end)()"), "5");
  EXPECT_EQ(host.Eval("return loadstring('return 1 + 2')()"), "3");
  EXPECT_EQ(host.Eval("return load('return ...', 'chunk', 'b')(9)"), "9");  // "b" asked, text still loads
  EXPECT_EQ(host.Eval("return type(debug.traceback()) .. type(debug.getinfo(1))"), "stringtable");
  // table.new is a LuaJIT module that stays loadable, unlike string.buffer and jit.util in the
  // table above.
  EXPECT_EQ(host.Eval("return require('table.new') ~= nil"), "true");
}

// The binding layer's number getters take the FFI before the sandbox shuts
// it away; compiled loops still read through them.
TEST(LuaSandboxTest, HostKeepsItsFfiNumberGetters) {
  LuaTestHost host;
  lua_State* L = host.state().L();
  // getters is a registry reference to a table of getter functions by property name. The table and
  // the function fetched from it both stay on the stack until the lua_pop of 2.
  lua_rawgeti(L, LUA_REGISTRYINDEX, host.state().registry().ClassOf<qz::Encoding>().getters);
  lua_getfield(L, -1, "CodePage");
  // A getter written in C would count as a function too, so the second test tells the two apart.
  EXPECT_TRUE(lua_isfunction(L, -1) && !lua_iscfunction(L, -1)) << "the FFI getter is a Lua function";
  lua_pop(L, 2);
  // 2000 rounds are far past the 56 after which LuaJIT by default starts to compile a loop. Every
  // read gives 1200, hence 2000 * 1200 = 2400000.
  EXPECT_EQ(host.Eval("local e = ClientHost.DataBuffer.UnicodeEncoding "
                      "local s = 0 for i = 1, 2000 do s = s + e.CodePage end return s"),
            "2400000");
}

TEST(LuaSandboxTest, ExitAsksTheHostToQuitAndEndsTheChunk) {
  LuaTestHost host;
  // The quit request is static and outlives the host, so it is cleared here and again at the end,
  // or later tests in the same process would see it.
  engine::Application::ResetQuit();
  // os.exit raises an error to end the chunk, so the assignment after it is not run and the error
  // text carries kExitMessage.
  std::string error = host.ErrorOf("os.exit(3) reached = true");
  EXPECT_NE(error.find(qz::LuaSandbox::kExitMessage), std::string::npos) << error;
  EXPECT_EQ(host.Eval("return reached"), "nil");
  EXPECT_EQ(qz::LuaSandbox::exitStatus(), 3);
  EXPECT_TRUE(engine::Application::isQuitRequested());
  host.ErrorOf("os.exit(false)");
  EXPECT_EQ(qz::LuaSandbox::exitStatus(), 1);
  engine::Application::ResetQuit();
}

// Bytecode never runs, whatever road it takes.
TEST(LuaSandboxTest, BytecodeFilesAreRefused) {
  LuaTestHost host;
  // io.open creates files but not folders, so Lua/Logic must be there first.
  std::filesystem::create_directories(host.data() / "Lua/Logic");
  // string.dump and binary writes below the data folder are allowed; the refusal comes when the
  // file is loaded.
  host.Run("local f = io.open('Lua/Logic/Bc.lua', 'wb') f:write(string.dump(function() return 1 end)) f:close()");
  ASSERT_TRUE(std::filesystem::exists(host.data() / "Lua/Logic/Bc.lua"));
  // dofile and require raise the error, loadfile returns nil, and DoFile throws to C++.
  EXPECT_NE(host.ErrorOf("dofile('Lua/Logic/Bc.lua')").find("wrong mode"), std::string::npos);
  EXPECT_EQ(host.Eval("return (loadfile('Lua/Logic/Bc.lua'))"), "nil");
  EXPECT_NE(host.ErrorOf("require('Logic.Bc')").find("wrong mode"), std::string::npos);
  EXPECT_THROW(host.lua().DoFile("Logic/Bc"), qz::LuaError);
}

struct ConfinementCase {
  const char* what;
  const char* code;  // DATA is the data folder; returns one value
  const char* expected;
};

void PrintTo(const ConfinementCase& c, std::ostream* out) { *out << c.what; }

class LuaSandboxConfinementTest : public ::testing::TestWithParam<ConfinementCase> {};

TEST_P(LuaSandboxConfinementTest, Files) {
  LuaTestHost host;
  // 13 bytes with both newlines. The append row adds the 5 of 'third' and gets 18; io.lines drops
  // the newlines, so the lines row counts 5 + 6 = 11.
  testsupport::WriteFile(host.data() / "inside.txt", "first\nsecond\n");
  testsupport::WriteFile(host.data() / "Lua/mod.lua", "return 'module'");
  // Both links lie inside the data folder but point out of it, so a check of the name's text alone
  // would let them through.
  std::filesystem::create_symlink("/etc/hostname", host.data() / "link.txt");
  std::filesystem::create_directory_symlink("/etc", host.data() / "linkdir");
  std::filesystem::create_directory(host.data() / "Empty");
  host.Run("DATA = Engine.Application.persistentDataPath");
  EXPECT_EQ(host.Eval(GetParam().code), GetParam().expected);
}

// Refusals follow each function's own way to fail: io.open, os.remove, os.rename and loadfile
// return nil, while io.lines, io.input, io.output and dofile raise an error. DATA .. '-other'
// begins with the same characters but is a sibling folder. A C string ends at NUL, so
// 'inside.txt\0.x' passed on as it is would open inside.txt. os.remove on a link deletes the link
// and not its target, so it works where opening the link does not. "nilfirst" joins the refused
// rename with the first line of the untouched source.
const ConfinementCase kConfinement[] = {
    // Inside: relative to the data folder or absolute below it.
    {"open_relative", "return io.open('inside.txt'):read('*l')", "first"},
    {"open_absolute_inside", "return io.open(DATA .. '/inside.txt'):read('*a')", "first\nsecond\n"},
    {"write_then_read",
     "local f = io.open('new.txt', 'w') f:write('x') f:close() return io.open('new.txt', 'rb'):read('*a')", "x"},
    {"append", "local f = io.open('inside.txt', 'a+') f:write('third') f:close() return #io.open('inside.txt'):read('*a')",
     "18"},
    {"lines", "local n = 0 for l in io.lines('inside.txt') do n = n + #l end return n", "11"},
    {"input", "io.input('inside.txt') local l = io.read('*l') io.input(io.stdin) return l", "first"},
    {"remove", "return tostring(os.remove('inside.txt')) .. tostring(io.open('inside.txt'))", "truenil"},
    {"rename", "os.rename('inside.txt', 'Lua/moved.txt') return io.open(DATA .. '/Lua/moved.txt'):read('*l')", "first"},
    {"dofile", "return dofile('Lua/mod.lua')", "module"},
    {"loadfile", "return loadfile(DATA .. '/Lua/mod.lua')()", "module"},
    {"missing_file", "local f, e = io.open('none.txt') return e:match('No such file') ~= nil", "true"},
    // Outside: refused with a reason, nothing touched.
    {"open_absolute_outside", "local f, e = io.open('/etc/hostname') return e", "io.open: /etc/hostname: outside the data folder (scripts reach only the data folder)"},
    {"open_dotdot", "return select(2, io.open('../x.txt', 'w')):match('\"..\" component') ~= nil", "true"},
    {"open_dotdot_after_data", "return (io.open(DATA .. '/../x.txt', 'w'))", "nil"},
    {"open_prefix_sibling", "return (io.open(DATA .. '-other/x.txt', 'w'))", "nil"},
    {"open_backslash", "return (io.open('a\\\\b.txt', 'w'))", "nil"},
    {"open_empty", "return (io.open(''))", "nil"},
    {"open_nul", "return (io.open('inside.txt\\0.x'))", "nil"},
    {"open_data_folder_itself", "return (io.open(DATA))", "nil"},
    {"open_symlink", "return (io.open('link.txt'))", "nil"},
    {"open_through_folder_symlink", "return (io.open('linkdir/hostname'))", "nil"},
    {"write_through_folder_symlink", "return (io.open(DATA .. '/linkdir/qz-sandbox-test.txt', 'w'))", "nil"},
    {"remove_through_folder_symlink", "return (os.remove('linkdir/hostname'))", "nil"},
    {"remove_symlink_itself", "return tostring(os.remove('link.txt')) .. tostring(io.open('link.txt'))", "truenil"},
    {"remove_empty_folder", "return os.remove('Empty')", "true"},
    {"rename_into_folder_symlink", "return (os.rename('inside.txt', 'linkdir/x.txt'))", "nil"},
    {"open_bad_mode", "return (pcall(io.open, 'inside.txt', 'rw'))", "false"},
    {"lines_outside", "return (pcall(io.lines, '/etc/hostname'))", "false"},
    {"input_outside", "return (pcall(io.input, '/etc/hostname'))", "false"},
    {"output_outside", "return (pcall(io.output, '../out.txt'))", "false"},
    {"remove_outside", "return (os.remove('/tmp/nothing-here'))", "nil"},
    {"rename_to_outside", "return tostring(os.rename('inside.txt', '../x.txt')) .. io.open('inside.txt'):read('*l')",
     "nilfirst"},
    {"dofile_outside", "return (pcall(dofile, '/etc/hostname'))", "false"},
    {"dofile_stdin", "return (pcall(dofile))", "false"},
    {"loadfile_outside", "return (loadfile('../x.lua'))", "nil"},
    {"require_dotdot", "return (pcall(require, '../inside'))", "false"},
    {"require_inside", "return require('mod')", "module"},
};
INSTANTIATE_TEST_SUITE_P(Paths, LuaSandboxConfinementTest, ::testing::ValuesIn(kConfinement),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(LuaSandboxTest, ResolveKeepsNamesInsideTheDataFolder) {
  // relative is the path below the data folder and stays empty when the name is refused.
  const std::filesystem::path data = "/data/app";
  EXPECT_EQ(qz::LuaSandbox::Resolve(data, "a/b.txt").relative, "a/b.txt");
  EXPECT_EQ(qz::LuaSandbox::Resolve(data, "/data/app/a/b.txt").relative, "a/b.txt");
  EXPECT_EQ(qz::LuaSandbox::Resolve("/data/app/", "/data/app/a").relative, "a");
  // Matching has to go by whole path components: /data/application starts with the text /data/app
  // but lies beside it.
  EXPECT_EQ(qz::LuaSandbox::Resolve(data, "/data/application/a").reason, "outside the data folder");
  EXPECT_EQ(qz::LuaSandbox::Resolve(data, "/data/app/../x").relative, "");
  EXPECT_EQ(qz::LuaSandbox::Resolve(data, "/data/app").relative, "");
}

}  // namespace
