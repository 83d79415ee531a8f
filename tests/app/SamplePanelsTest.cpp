// The sample game's panels, run by the real client on the published sample
// with scripted input: the title panel and the shop after a purchase, each
// kept by the game as a screenshot and compared with its golden picture.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "ServeProcess.h"
#include "engine/ImageCodec.h"
#include "support/GoldenImage.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;

std::string Event(int frame, const std::string& rest) {
  return "{\"frame\": " + std::to_string(frame) + ", " + rest + "}\n";
}

std::string Tap(int frame, int x, int y) {
  const std::string at = "\"x\": " + std::to_string(x) + ", \"y\": " + std::to_string(y);
  return Event(frame, "\"type\": \"down\", " + at) + Event(frame + 1, "\"type\": \"up\", " + at);
}

// The player's round of 40 frames, repeated: start on the title; on the shop
// the account name, the second category, a count of 4, the second product,
// buy. Each step leaves the same state, so a panel that opens in the middle
// of a round is ready by the next one.
std::string PlayerInput(int frames) {
  std::string input;
  for (int f = 0; f <= frames; f += 40) {
    input += Tap(f + 2, 640, 160) + Tap(f + 4, 700, 455) + Event(f + 6, "\"type\": \"key\", \"key\": \"ctrl+a\"") +
             Event(f + 7, "\"type\": \"text\", \"text\": \"traveller7\"") +
             Event(f + 8, "\"type\": \"key\", \"key\": \"return\"") + Tap(f + 12, 700, 545) + Tap(f + 15, 700, 445) +
             Tap(f + 22, 603, 345) + Tap(f + 25, 720, 255) + Tap(f + 32, 990, 135);
  }
  return input;
}

class SamplePanelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(apptest::RunProgram("qzpack",
                                  {"publish", (testsupport::SourceDir() / "content" / "sample").string(),
                                   tree_.path().string(), "--resource-version", "5"},
                                  work_ / "publish-stderr.txt"),
              0)
        << ReadFile(work_ / "publish-stderr.txt");
    server_ = std::make_unique<apptest::ServeProcess>(
        std::vector<std::string>{"--root", tree_.path().string(), "--tls-self-signed", (work_ / "ca.pem").string()},
        work_ / "serve-stderr.txt");
    ASSERT_EQ(server_->BaseUrl().rfind("https://", 0), 0u) << server_->firstLine();
  }

  // Runs the client with input; returns its exit status.
  int RunClient(const std::string& input) {
    testsupport::WriteFile(work_ / "input.jsonl", input);
    const std::string command = (testsupport::BinDir() / "qzclient").string() + " run --server " + server_->BaseUrl() +
                                "/vud/ --ca-file " + (work_ / "ca.pem").string() + " --data " + device_.path().string() +
                                " --store " + (testsupport::SourceDir() / "content" / "sample-store.json").string() +
                                " --timeout 60 --input " + (work_ / "input.jsonl").string() + " >" +
                                (work_ / "game.txt").string() + " 2>" + (work_ / "stderr.txt").string();
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  engine::DecodedImage Screenshot(const std::string& panel) const {
    const std::string bytes = ReadFile(device_ / "Screenshots" / (panel + ".png"));
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  static fs::path Golden(const std::string& panel) {
    return testsupport::SourceDir() / "tests" / "app" / "golden" / ("panel_" + panel + ".png");
  }

  testsupport::TempDir work_, tree_, device_;
  std::unique_ptr<apptest::ServeProcess> server_;
};

TEST_F(SamplePanelsTest, TitleAndShopMatchTheirGoldenPicturesAfterAPurchase) {
  ASSERT_EQ(RunClient(PlayerInput(3000)), 0) << ReadFile(work_ / "stderr.txt");
  const std::string game = ReadFile(work_ / "game.txt");
  EXPECT_NE(game.find("[Game] title panel: start pressed"), std::string::npos) << game;
  // What the shop bought is what the input chose on its widgets.
  EXPECT_NE(game.find("[Game] shop: 購買成功：points_500 × 4（道具，traveller7）"), std::string::npos) << game;
  EXPECT_NE(game.find("[Game] sound: Sound/click"), std::string::npos) << game;
  for (const char* panel : {"title", "shop"}) {
    const auto picture = Screenshot(panel);
    ASSERT_EQ(picture.width, 1280) << panel;
    EXPECT_TRUE(testsupport::MatchesGolden(picture, Golden(panel), {8, 0.01})) << panel;
  }
}

// Nobody taps: the title still keeps its screenshot and gives up waiting, the
// shop buys nothing and keeps none, and the game ends by itself.
TEST_F(SamplePanelsTest, WithoutInputThePanelsGiveUpAndTheGameEnds) {
  ASSERT_EQ(RunClient(""), 0) << ReadFile(work_ / "stderr.txt");
  const std::string game = ReadFile(work_ / "game.txt");
  EXPECT_NE(game.find("[Game] title panel: nobody pressed start"), std::string::npos) << game;
  EXPECT_NE(game.find("[Game] shop panel: nothing bought"), std::string::npos) << game;
  EXPECT_TRUE(fs::exists(device_ / "Screenshots" / "title.png"));
  EXPECT_FALSE(fs::exists(device_ / "Screenshots" / "shop.png"));
}

}  // namespace
