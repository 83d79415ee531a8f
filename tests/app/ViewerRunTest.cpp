// qzclient viewer run as a program: scripted input on packs made by qzpack,
// screenshots compared with golden pictures.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>

#include "engine/ImageCodec.h"
#include "sprites/ViewerFixture.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"

namespace {

// Screen points of the viewer's widgets at 1280 x 720 (from the bottom left).
constexpr const char* kKind = "220, \"y\": 644";
constexpr const char* kKindMale = "220, \"y\": 580";  // the second option, below the dropdown
constexpr const char* kHair = "220, \"y\": 524";
constexpr const char* kInBattle = "96, \"y\": 284";
constexpr const char* kSitting = "91, \"y\": 204";
constexpr const char* kColorPartTwo = "1085, \"y\": 336";  // part 2 of 0-15
constexpr const char* kRedNine = "1248, \"y\": 296";       // tint 9 of 0-9

class ViewerRunTest : public ::testing::Test {
 protected:
  static std::string Tap(const char* at, int frame) {
    auto line = [&](const char* type, int f) {
      return "{\"frame\": " + std::to_string(f) + ", \"type\": \"" + type + "\", \"x\": " + at + "}\n";
    };
    return line("down", frame) + line("up", frame + 1);
  }
  testsupport::ProgramRun Viewer(std::vector<std::string> args) {
    args.insert(args.begin(), "viewer");
    return testsupport::RunBuiltProgram("qzclient", args);
  }
  engine::DecodedImage Png(const std::string& name) const {
    const std::string bytes = testsupport::ReadFile(dir_ / name);
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  static std::filesystem::path Golden(const std::string& name) {
    return testsupport::SourceDir() / "tests" / "app" / "golden" / (name + ".png");
  }

  testsupport::TempDir dir_;
};

// One run: the male body with hair standing, sitting, in battle, and with
// its hair tinted red.
TEST_F(ViewerRunTest, ScreenshotsMatchTheirGoldenPictures) {
  viewertest::MakeViewerPacks(dir_.path());
  const std::string script = Tap(kKind, 1) + Tap(kKindMale, 4) + Tap(kHair, 7) +
                             "{\"frame\": 9, \"type\": \"key\", \"key\": \"ctrl+a\"}\n"
                             "{\"frame\": 9, \"type\": \"text\", \"text\": \"3001\"}\n"
                             "{\"frame\": 10, \"type\": \"key\", \"key\": \"return\"}\n" +
                             Tap(kSitting, 22) + Tap(kSitting, 37) + Tap(kInBattle, 40) + Tap(kColorPartTwo, 57) +
                             Tap(kRedNine, 60);
  testsupport::WriteFile(dir_ / "input.jsonl", script);
  const std::vector<std::pair<std::string, int>> shots = {
      {"standing", 20}, {"sitting", 35}, {"battle", 55}, {"tinted", 75}};
  std::vector<std::string> args = {"--data", dir_.path().string(), "--input", (dir_ / "input.jsonl").string()};
  for (const auto& [name, frame] : shots) {
    args.push_back("--screenshot");
    args.push_back((dir_ / (name + ".png")).string() + "@" + std::to_string(frame));
  }
  const auto run = Viewer(args);
  ASSERT_EQ(run.status, 0) << run.err;
  for (const auto& [name, frame] : shots) {
    const auto picture = Png(name + ".png");
    EXPECT_EQ(picture.width, 1280) << name;
    EXPECT_TRUE(testsupport::MatchesGolden(picture, Golden("viewer_" + name), {.channel = 8, .share = 0.0005})) << name;
  }
}

// The window under a virtual X server made for the run: it opens, draws,
// takes a scripted click (battle on) and ends when the frames are done.
TEST_F(ViewerRunTest, WindowOpensDrawsTakesAClickAndQuits) {
  if (std::system("command -v xvfb-run >/dev/null 2>&1") != 0) GTEST_SKIP() << "no xvfb-run (Debian xvfb)";
  viewertest::MakeViewerPacks(dir_.path());
  testsupport::WriteFile(dir_ / "input.jsonl", Tap(kInBattle, 3));
  const std::string command = "timeout 60 xvfb-run -a -s '-screen 0 1280x720x24 -nolisten tcp' " +
                              (testsupport::BinDir() / "qzclient").string() + " viewer --window --data " +
                              dir_.path().string() + " --input " + (dir_ / "input.jsonl").string() +
                              " --frames 12 --screenshot " + (dir_ / "window.png").string() + "@10 2>" +
                              (dir_ / "stderr.txt").string();
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << testsupport::ReadFile(dir_ / "stderr.txt");
  const auto picture = Png("window.png");
  ASSERT_EQ(picture.width, 1280);
  // The battle toggle's check mark (rows from the top) is drawn in its blue.
  const std::size_t at = (static_cast<std::size_t>(436) * 1280 + 28) * 4;
  EXPECT_LT(picture.pixels[at], 100);
  EXPECT_GT(picture.pixels[at + 2], 200);
}

TEST_F(ViewerRunTest, AFolderWithoutPacksStillShowsTheViewer) {
  const auto run = Viewer({"--data", dir_.path().string(), "--screen", "320x180", "--screenshot",
                           (dir_ / "empty.png").string() + "@2"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(Png("empty.png").width, 320);
}

TEST_F(ViewerRunTest, UsageErrors) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--frames", "0"}, {"--frames", "x"}, {"--screen", "big"}, {"extra"}}) {
    EXPECT_EQ(Viewer(args).status, 2) << args.front();
  }
}

TEST_F(ViewerRunTest, HelpNamesTheOptions) {
  const auto run = Viewer({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* option : {"--data DIR", "--window", "--screen WxH", "--input FILE", "--screenshot FILE.png@FRAME", "--frames N"})
    EXPECT_NE(run.out.find(option), std::string::npos) << option;
}

}  // namespace
