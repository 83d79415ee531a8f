// The qzpack lz4 and pack commands, run as programs.
#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include "compression/GameLikeData.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

class QzpackCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program = testsupport::BinDir() / "qzpack";
    if (!fs::exists(program)) GTEST_SKIP() << "qzpack is not built at " << program;
    auto data = compressiontest::GameLikeData(2500000);
    testsupport::WriteFile(dir / "in" / "ResourceList.json", "{\"list\":[]}");
    testsupport::WriteFile(dir / "in" / "ui_main.bundle", std::string(data.begin(), data.end()));
    testsupport::WriteFile(dir / "in" / "empty.bin", "");
  }
  // Runs qzpack with the arguments inside the temporary folder; returns the
  // exit status, with stdout and stderr in out and err.
  int Run(const std::string& arguments, const std::string& input = "/dev/null") {
    std::string command = "cd '" + dir.path().string() + "' && '" + program.string() + "' " + arguments + " <" + input +
                          " >stdout.txt 2>stderr.txt";
    int status = std::system(command.c_str());
    out = testsupport::ReadFile(dir / "stdout.txt");
    err = testsupport::ReadFile(dir / "stderr.txt");
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  testsupport::TempDir dir;
  fs::path program;
  std::string out;
  std::string err;
};

TEST_F(QzpackCommandTest, Lz4RoundTripsThroughFilesAndStandardStreams) {
  ASSERT_EQ(Run("lz4 compress in/ui_main.bundle ui.lz4"), 0) << err;
  ASSERT_EQ(Run("lz4 decompress ui.lz4 back.bundle"), 0) << err;
  EXPECT_EQ(testsupport::ReadFile(dir / "back.bundle"), testsupport::ReadFile(dir / "in" / "ui_main.bundle"));
  ASSERT_EQ(Run("lz4 compress - piped.lz4", "in/ResourceList.json"), 0) << err;
  ASSERT_EQ(Run("lz4 decompress piped.lz4 -"), 0) << err;
  EXPECT_EQ(out, "{\"list\":[]}");
}

TEST_F(QzpackCommandTest, PackCreateListAndExtract) {
  ASSERT_EQ(Run("pack create out/game.pack in/ResourceList.json in/ui_main.bundle in/empty.bin"), 0) << err;
  ASSERT_EQ(Run("pack list out/game.pack"), 0) << err;
  std::istringstream lines(out);
  std::string name, ui, empty;
  std::getline(lines, name);
  std::getline(lines, ui);
  std::getline(lines, empty);
  EXPECT_EQ(name, "ResourceList 13 11");
  EXPECT_EQ(ui.rfind("ui_main ", 0), 0u) << ui;
  EXPECT_EQ(ui.substr(ui.rfind(' ')), " 2500000");
  EXPECT_EQ(empty, "empty 0 0");
  ASSERT_EQ(Run("pack list --json out/game.pack"), 0) << err;
  EXPECT_NE(out.find("\"name\": \"ResourceList\""), std::string::npos) << out;
  EXPECT_NE(out.find("\"rawSize\": 2500000"), std::string::npos) << out;

  ASSERT_EQ(Run("pack extract out/game.pack unpacked"), 0) << err;
  EXPECT_EQ(testsupport::ReadFile(dir / "unpacked" / "ResourceList.dat"), "{\"list\":[]}");
  EXPECT_EQ(testsupport::ReadFile(dir / "unpacked" / "ui_main.unity3d"),
            testsupport::ReadFile(dir / "in" / "ui_main.bundle"));
  EXPECT_EQ(fs::file_size(dir / "unpacked" / "empty.unity3d"), 0u);
}

TEST_F(QzpackCommandTest, FailuresPrintOneLineExitWithOneAndLeaveNoOutput) {
  struct Case {
    std::string arguments;
    int status;
    std::string output;  // must not exist afterwards
  };
  const Case cases[] = {
      {"lz4 decompress in/ResourceList.json out.bin", 1, "out.bin"},
      {"lz4 compress missing.bin out.lz4", 1, "out.lz4"},
      {"pack list in/ResourceList.json", 1, ""},
      {"pack extract in/empty.bin unpacked", 1, "unpacked/empty.unity3d"},
      {"pack create twice.pack in/empty.bin in/empty.bin", 2, "twice.pack"},
      {"lz4 compress onlyone", 2, ""},
      {"pack frobnicate", 2, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    EXPECT_EQ(Run(c.arguments), c.status);
    EXPECT_EQ(err.rfind("qzpack: ", 0), 0u) << err;
    if (c.status == 1) {
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    }
    if (!c.output.empty()) {
      EXPECT_FALSE(fs::exists(dir / c.output));
      EXPECT_FALSE(fs::exists(dir / (c.output + ".tmp")));
    }
  }
}

TEST_F(QzpackCommandTest, EveryCommandHasHelp) {
  for (const char* command : {"lz4 --help", "pack --help", "pack create --help", "lz4 decompress --help"}) {
    SCOPED_TRACE(command);
    EXPECT_EQ(Run(command), 0);
    EXPECT_NE(out.find("usage: qzpack"), std::string::npos) << out;
  }
}

}  // namespace
