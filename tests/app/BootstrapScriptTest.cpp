// scripts/bootstrap configures the build folder again whenever the options
// differ from those it was configured with, so scripts/test (which adds
// -DQZ_WERROR=ON) never builds with what an earlier scripts/demo chose. A
// stand-in cmake on PATH records each call instead of building.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

class BootstrapScriptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testsupport::WriteFile(tools_ / "cmake", "#!/bin/sh\necho \"$*\" >>" + (tools_ / "calls.txt").string() + "\n");
    fs::permissions(tools_ / "cmake", fs::perms::owner_all);
    testsupport::WriteFile(build_ / "build.ninja", "");  // an existing build folder
  }

  // Runs bootstrap with QZ_CMAKE_ARGS=args; gives the configure calls it made.
  std::string Configures(const std::string& args) {
    fs::remove(tools_ / "calls.txt");
    const std::string command = "PATH=" + tools_.path().string() + ":$PATH QZ_BUILD_DIR=" + build_.path().string() +
                                " QZ_CMAKE_ARGS='" + args + "' " + (testsupport::SourceDir() / "scripts/bootstrap").string() +
                                " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    std::string configures;
    for (std::string calls = ReadFile(tools_ / "calls.txt"); !calls.empty();) {
      std::string line = calls.substr(0, calls.find('\n'));
      calls.erase(0, line.size() + 1);
      if (line.rfind("--build", 0) != 0) configures += line + "\n";
    }
    return configures;
  }

  testsupport::TempDir tools_, build_;
};

TEST_F(BootstrapScriptTest, ConfiguresAgainWhenTheOptionsDiffer) {
  const std::string demo = Configures("");
  EXPECT_NE(demo.find("-DCMAKE_BUILD_TYPE=RelWithDebInfo"), std::string::npos) << demo;
  EXPECT_EQ(Configures(""), "") << "the same options configure nothing";
  const std::string test = Configures("-DQZ_WERROR=ON");
  EXPECT_NE(test.find("-DQZ_WERROR=ON"), std::string::npos) << test;
  EXPECT_EQ(Configures("-DQZ_WERROR=ON"), "");
}

}  // namespace
