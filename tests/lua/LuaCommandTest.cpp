#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/TestSupport.h"

namespace {

struct Outcome {
  int status;
  std::string out;
  std::string err;
};

// Runs qzclient lua with the arguments (already quoted for the shell).
Outcome RunLua(const testsupport::TempDir& dir, const std::string& arguments) {
  std::string command = "\"" + (testsupport::BinDir() / "qzclient").string() + "\" lua " + arguments + " 2>\"" +
                        (dir / "stderr.txt").string() + "\"";
  Outcome outcome{};
  FILE* pipe = popen(command.c_str(), "r");
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) outcome.out.append(buffer, n);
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

TEST(LuaCommandTest, UsageErrors) {
  testsupport::TempDir dir;
  EXPECT_EQ(RunLua(dir, "").status, 2);
  EXPECT_EQ(RunLua(dir, "--nonsense x.lua").status, 2);
  Outcome help = RunLua(dir, "--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_NE(help.out.find("usage: qzclient lua"), std::string::npos);
}

}  // namespace
