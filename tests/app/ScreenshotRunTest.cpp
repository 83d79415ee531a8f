// qzclient run draws its frames headless and writes the screenshots asked for.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>

#include "engine/ImageCodec.h"
#include "support/TestSupport.h"

namespace {

class ScreenshotRunTest : public ::testing::Test {
 protected:
  // Runs the client offline on the simulated clock; returns the exit status.
  // Offline, the start scene shows its fatal message at once; --confirm-after
  // keeps a headless run going past it for the frames asked for.
  int Run(const std::string& extra) {
    std::string command = (testsupport::BinDir() / "qzclient").string() + " run --offline --clock sim --data " +
                          (dir_ / "data").string() + " --timeout 20 --confirm-after 100 " + extra + " >" + (dir_ / "stdout.txt").string() +
                          " 2>" + stderrPath().string();
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::filesystem::path stderrPath() const { return dir_ / "stderr.txt"; }
  engine::DecodedImage Png(const std::string& name) const {
    std::string bytes = testsupport::ReadFile(dir_ / name);
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }

  testsupport::TempDir dir_;
};

TEST_F(ScreenshotRunTest, WritesTheFramesAskedForAtTheScreenSize) {
  int status = Run("--frames 3 --screen 64x48 --screenshot " + (dir_ / "second.png").string() + "@2 --screenshot " +
                   (dir_ / "last.png").string());
  EXPECT_NE(status, 1) << testsupport::ReadFile(stderrPath());
  EXPECT_NE(status, 2) << testsupport::ReadFile(stderrPath());
  for (const char* name : {"second.png", "last.png"}) {
    auto picture = Png(name);
    EXPECT_EQ(picture.width, 64) << name;
    EXPECT_EQ(picture.height, 48) << name;
  }
}

TEST_F(ScreenshotRunTest, AFrameTheRunNeverReachesFails) {
  EXPECT_EQ(Run("--frames 2 --screenshot " + (dir_ / "late.png").string() + "@5"), 1);
  EXPECT_NE(testsupport::ReadFile(stderrPath()).find("was not taken: the run ended after 2 frames"), std::string::npos);
}

TEST_F(ScreenshotRunTest, MalformedOptionsAreUsageErrors) {
  for (const char* options :
       {"--screen 0x10", "--screen big", "--screenshot shot.jpg", "--screenshot a.png@0", "--fps 0", "--window"}) {
    EXPECT_EQ(Run(std::string("--frames 1 ") + options), 2) << options;  // --window: the clock is sim
  }
}

// A window on the real clock, under a virtual X server made for the run.
TEST_F(ScreenshotRunTest, WindowRunsOnTheRealClockAndScreenshotsToo) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run (Debian xvfb)";
  std::string command = "xvfb-run -a -s '-screen 0 640x480x24 -nolisten tcp' " +
                        (testsupport::BinDir() / "qzclient").string() + " run --offline --data " +
                        (dir_ / "data").string() + " --timeout 20 --window --fps 60 --frames 6 --screen 80x60" +
                        " --screenshot " + (dir_ / "window.png").string() + "@3 2>" + stderrPath().string();
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_NE(WEXITSTATUS(status), 1) << testsupport::ReadFile(stderrPath());
  EXPECT_NE(WEXITSTATUS(status), 2) << testsupport::ReadFile(stderrPath());
  EXPECT_EQ(Png("window.png").width, 80);
}

TEST_F(ScreenshotRunTest, HelpNamesTheOptions) {
  ASSERT_EQ(Run("--help"), 0);
  std::string help = testsupport::ReadFile(dir_ / "stdout.txt");
  for (const char* option : {"--screenshot FILE.png[@FRAME]", "--screen WxH", "--window", "--fps N"})
    EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
