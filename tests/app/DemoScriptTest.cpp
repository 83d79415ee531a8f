// scripts/demo with the programs of this build: it tells the story of two
// client runs and exits 0, and it leaves neither temporary files nor a
// running server behind, also when a step fails.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/ImageCodec.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

class DemoScriptTest : public ::testing::Test {
 protected:
  // Runs the demo with the programs of buildDir/bin; its exit status.
  int RunDemo(const fs::path& buildDir) {
    const std::string command = "cd " + testsupport::SourceDir().string() +
                                " && QZ_DEMO_SKIP_BOOTSTRAP=1 QZ_BUILD_DIR=" + buildDir.string() +
                                " QZ_DEMO_SHOTS=" + shots().string() +
                                " TMPDIR=" + tmp_.path().string() + " timeout 120 scripts/demo >" +
                                (work_ / "stdout.txt").string() + " 2>" + (work_ / "stderr.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return ReadFile(work_ / "stdout.txt") + ReadFile(work_ / "stderr.txt"); }
  bool TmpIsEmpty() const { return fs::is_empty(tmp_.path()); }
  fs::path shots() const { return work_ / "shots"; }

  testsupport::TempDir work_, tmp_;
};

TEST_F(DemoScriptTest, RunsTheClientTwiceAndTheSecondRunFetchesOnlyListings) {
  ASSERT_EQ(RunDemo(testsupport::BinDir().parent_path()), 0) << Output();
  const std::string out = ReadFile(work_ / "stdout.txt");
  for (const std::string& expected : std::vector<std::string>{"== Client run 1", "fetched /vud/1/Android/BasePackage/base.zfp", "== Client run 2",
        "requests: 12 listings, 0 files", "final state: boot Complete, resources Normal, game quit by itself: true",
        "== The second run fetched nothing but the listings", "== Server stopped",
        "== Screenshots of run 1 in " + shots().string() + ": loading.png",
        "bag: the list scrolled to entry", "bag: the category", "== Screenshot of run 3 in " + shots().string() + ": bag.png"}) {
    EXPECT_NE(out.find(expected), std::string::npos) << expected << "\n" << out;
  }
  EXPECT_TRUE(TmpIsEmpty());
  // The screenshots of the first and the third run stay after the demo, the panels' among them.
  for (const char* name : {"loading.png", "game.png", "title.png", "shop.png", "bag.png"}) {
    const std::string bytes = ReadFile(shots() / name);
    ASSERT_FALSE(bytes.empty()) << name;
    auto picture = engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
    EXPECT_EQ(picture.width, 1280) << name;
    EXPECT_EQ(picture.height, 720) << name;
  }
}

// A client that fails its run: the demo fails, stops the server and removes
// its files.
TEST_F(DemoScriptTest, AFailedRunStillStopsTheServerAndCleansUp) {
  const fs::path fakeBuild = work_ / "build";
  const fs::path pidFile = work_ / "server.pid";
  const fs::path realBin = testsupport::BinDir();
  fs::create_directories(fakeBuild / "bin");
  fs::create_symlink(realBin / "qzpack", fakeBuild / "bin" / "qzpack");
  testsupport::WriteFile(fakeBuild / "bin" / "qzclient",
                         "#!/bin/sh\n"
                         "if [ \"$1\" = serve ]; then echo $$ > " + pidFile.string() + "; exec " +
                             (realBin / "qzclient").string() + " \"$@\"; fi\n"
                             "echo 'run refused' >&2; exit 1\n");
  fs::permissions(fakeBuild / "bin" / "qzclient", fs::perms::owner_all);

  EXPECT_EQ(RunDemo(fakeBuild), 1) << Output();
  EXPECT_NE(Output().find("run refused"), std::string::npos) << Output();
  ASSERT_TRUE(fs::exists(pidFile)) << Output();
  const pid_t server = std::stoi(ReadFile(pidFile));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (::kill(server, 0) == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  if (::kill(server, 0) == 0) {
    ::kill(server, SIGTERM);
    ADD_FAILURE() << "the server was still running";
  }
  EXPECT_TRUE(TmpIsEmpty());
}

}  // namespace
