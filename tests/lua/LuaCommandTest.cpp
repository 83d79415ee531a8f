/*
 * Runs the built qzclient program as a child process and checks what a user of its lua command
 * sees: exit status, standard output, standard error and leftover temporary folders. Tests put Lua
 * scripts in a folder of their own and hand the arguments to RunLua, which goes through the shell
 * and returns an Outcome. The ways a run can end are rows of kExits, fed one by one to a single
 * parameterized test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

struct Outcome {
  // Exit code of the child, or -1 when it did not exit normally.
  int status;
  std::string out;
  std::string err;
};

// Runs qzclient lua with the arguments (already quoted for the shell), its
// temporary folders in dir/tmp.
Outcome RunLua(const testsupport::TempDir& dir, const std::string& arguments) {
  // TMPDIR must name an existing folder before the child starts. An existing one is no error here,
  // so a test can call RunLua again on the same dir.
  std::filesystem::create_directories(dir / "tmp");
  // The TMPDIR assignment in front holds for this one command. popen hands back standard output
  // only, so standard error goes to a file, which each run truncates.
  std::string command = "TMPDIR=\"" + (dir / "tmp").string() + "\" \"" + (testsupport::BinDir() / "qzclient").string() +
                        "\" lua " + arguments + " 2>\"" + (dir / "stderr.txt").string() + "\"";
  Outcome outcome{};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  // Reads to end of file before pclose, since closing early could cut off a child that is still
  // writing.
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.out.append(buffer, n);
  // pclose waits for the child, so stderr.txt is complete when it is read below.
  int status = pclose(pipe);
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  outcome.err = testsupport::ReadFile(dir / "stderr.txt");
  return outcome;
}

TEST(LuaCommandTest, RunsFileWithArgumentsSearchPathsAndTasks) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "data/Lua/Logic/Shared.lua", "return 'from data'");
  testsupport::WriteFile(dir / "scripts/local_module.lua", "return 'from script folder'");
  testsupport::WriteFile(dir / "scripts/main.lua", R"(
    print(#arg, arg[1], arg[2])
    print(require('Logic.Shared'), require('local_module'))
    print(type(ClientHost.LuaManager), require('cjson').encode({1}))
    coroutine.start(function() coroutine.wait(0.2) print('task ended') end))");
  // Only the words after the script reach arg, hence #arg is 2. Logic.Shared comes from data/Lua
  // and local_module from the folder of main.lua. The last line of output shows that frames keep
  // running after the main chunk ends, until the task is done.
  Outcome outcome = RunLua(dir, "--data \"" + (dir / "data").string() + "\" \"" + (dir / "scripts/main.lua").string() +
                                    "\" first --second");
  EXPECT_EQ(outcome.status, 0) << outcome.err;
  EXPECT_EQ(outcome.out, "2\tfirst\t--second\nfrom data\tfrom script folder\ntable\t[1]\ntask ended\n");
}

TEST(LuaCommandTest, LuaErrorExitsOneWithTraceback) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "bad.lua", "print('before')\nlocal function explode() error('script exploded') end\nexplode()\n");
  Outcome outcome = RunLua(dir, "\"" + (dir / "bad.lua").string() + "\"");
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "before\n");
  EXPECT_NE(outcome.err.find("script exploded"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("stack traceback"), std::string::npos) << outcome.err;
  EXPECT_NE(outcome.err.find("in function 'explode'"), std::string::npos) << outcome.err;
}

struct ExitCase {
  const char* what;
  const char* script;  // written to dir/main.lua; "" runs FILE as given below
  const char* file;    // FILE relative to dir
  const char* options;
  int status;
  // text standard error must contain; "" is found in anything and so checks nothing
  const char* stderrHas;
};

void PrintTo(const ExitCase& c, std::ostream* out) { *out << c.what; }

class LuaCommandExitTest : public ::testing::TestWithParam<ExitCase> {};

// The exit status says how the run ended, and the temporary data folder is
// gone whatever the road out.
TEST_P(LuaCommandExitTest, StatusAndNoTemporaryFolderLeft) {
  const ExitCase& c = GetParam();
  testsupport::TempDir dir;
  if (*c.script) testsupport::WriteFile(dir / "main.lua", c.script);
  std::filesystem::create_directories(dir / "folder.lua");
  Outcome outcome = RunLua(dir, std::string(c.options) + " \"" + (dir / c.file).string() + "\"");
  EXPECT_EQ(outcome.status, c.status) << outcome.err;
  EXPECT_NE(outcome.err.find(c.stderrHas), std::string::npos) << outcome.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir / "tmp")) << "a temporary folder was left behind";
}

// Script, syntax and task errors end with 1, while os.exit sets the status itself: 3 gives 3, true
// gives 0, false gives 1. One failing task is enough for 1 even when another ends well.
// task_never_ends waits 1e9 seconds, longer than the frame limit lasts, so the run is cut off and
// counts as failed.
const ExitCase kExits[] = {
    {"ran", "print('ok')", "main.lua", "", 0, ""},
    {"file_is_a_folder", "", "folder.lua", "", 1, "is not a readable file"},
    {"file_missing", "", "missing.lua", "", 1, "is not a readable file"},
    {"script_error", "error('broken')", "main.lua", "", 1, "broken"},
    {"syntax_error", "this is not lua", "main.lua", "", 1, "main.lua:1"},
    {"task_error", "coroutine.start(function() coroutine.step() error('task broke') end)", "main.lua", "", 1,
     "task broke"},
    {"one_of_two_tasks_fails",
     "coroutine.start(function() coroutine.wait(0.1) end) coroutine.start(function() error('second') end)",
     "main.lua", "", 1, "1 Lua task failed"},
    {"task_never_ends", "coroutine.start(function() coroutine.wait(1e9) end)", "main.lua", "", 1,
     "stopped after 1000000 frames with 1 Lua task still running"},
    {"exit_status", "os.exit(3) print('never')", "main.lua", "", 3, ""},
    {"exit_true", "os.exit(true)", "main.lua", "", 0, ""},
    {"exit_false", "os.exit(false)", "main.lua", "", 1, ""},
    {"exit_in_task", "coroutine.start(function() coroutine.step(2) os.exit(5) end)", "main.lua", "", 5, ""},
    {"exit_unsafe", "os.exit(4)", "main.lua", "--unsafe", 4, ""},
    {"error_unsafe", "error('unsafe broken')", "main.lua", "--unsafe", 1, "unsafe broken"},
};
// The what text becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Ends, LuaCommandExitTest, ::testing::ValuesIn(kExits),
                         [](const auto& info) { return std::string(info.param.what); });

TEST(LuaCommandTest, SandboxedUnlessUnsafe) {
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "probe.lua", "print(type(io.popen), type(os.execute), os.getenv('PATH') ~= nil)");
  std::string file = "\"" + (dir / "probe.lua").string() + "\"";
  EXPECT_EQ(RunLua(dir, file).out, "nil\tnil\tfalse\n");
  EXPECT_EQ(RunLua(dir, "--unsafe " + file).out, "function\tfunction\ttrue\n");
}

// docs/lua-api.md is what the binding registry holds now. After a change to
// the bindings: build/bin/qzclient lua --api > docs/lua-api.md
TEST(LuaCommandTest, CommittedApiReferenceIsCurrent) {
  testsupport::TempDir dir;
  Outcome outcome = RunLua(dir, "--api");
  ASSERT_EQ(outcome.status, 0) << outcome.err;
  // These pieces are checked on their own because the comparison below would still pass if the
  // reference were regenerated from output that had lost them.
  EXPECT_NE(outcome.out.find("## ClientHost.DataBuffer\n"), std::string::npos);
  EXPECT_NE(outcome.out.find("| `length` | property | read-only |"), std::string::npos);
  EXPECT_NE(outcome.out.find("| `state` | static property | read-write |"), std::string::npos);
  EXPECT_NE(outcome.out.find("| 8 | `LoadDataError` |"), std::string::npos);
  // A plain == keeps a mismatch from printing both whole texts, as EXPECT_EQ would.
  EXPECT_TRUE(outcome.out == testsupport::ReadFile(testsupport::SourceDir() / "docs/lua-api.md"))
      << "docs/lua-api.md is out of date; run: build/bin/qzclient lua --api > docs/lua-api.md";
}

TEST(LuaCommandTest, UsageErrors) {
  testsupport::TempDir dir;
  // Status 2 is for a wrong command line. x.lua does not exist, and a missing script alone gives
  // 1, so the 2 shows that the options decide first.
  EXPECT_EQ(RunLua(dir, "").status, 2);
  EXPECT_EQ(RunLua(dir, "--nonsense x.lua").status, 2);
  EXPECT_EQ(RunLua(dir, "--api x.lua").status, 2);
  Outcome help = RunLua(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qzclient lua"), std::string::npos);
}

}  // namespace
