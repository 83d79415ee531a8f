// The start scene as a player sees it: qzclient run's screenshots of the
// loading screen during a slowed script update, and of the fatal message.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>

#include "engine/Hash.h"
#include "engine/ImageCodec.h"
#include "engine/Math.h"
#include "support/LoopbackServer.h"
#include "support/TestSupport.h"

namespace {

using engine::Color32;
using engine::DecodedImage;

// A screen rectangle in pixels of the 1280x720 reference layout, y from the
// bottom as the UI lays it out.
struct ScreenRect {
  int x, y, width, height;
};

// The start scene's widgets at --screen 1280x720 (builtin/StartScene.json).
constexpr ScreenRect kCaption{340, 78, 600, 44};
constexpr ScreenRect kSliderFillArea{192, 49, 896, 14};
constexpr ScreenRect kLogo{384, 302, 512, 256};
constexpr ScreenRect kMessageText{360, 320, 560, 160};
constexpr ScreenRect kConfirmButton{540, 226, 200, 60};

Color32 Pixel(const DecodedImage& image, int x, int yFromBottom) {
  const int row = image.height - 1 - yFromBottom;
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(row) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

bool Near(Color32 a, Color32 b, int tolerance = 12) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixels of the rectangle that differ from the colour at its corner: what is
// drawn on the widget's own background.
int PixelsOffBackground(const DecodedImage& image, const ScreenRect& rect) {
  const Color32 background = Pixel(image, rect.x, rect.y);
  int count = 0;
  for (int y = rect.y; y < rect.y + rect.height; ++y)
    for (int x = rect.x; x < rect.x + rect.width; ++x) count += !Near(Pixel(image, x, y), background, 40);
  return count;
}

// The share of the fill area's middle row, from the left, drawn in the fill colour.
double FilledShare(const DecodedImage& image) {
  const Color32 fill{232, 196, 107, 255};  // the fill's colour in the start scene
  const int y = kSliderFillArea.y + kSliderFillArea.height / 2;
  int filled = 0;
  while (filled < kSliderFillArea.width && Near(Pixel(image, kSliderFillArea.x + filled, y), fill)) ++filled;
  return static_cast<double>(filled) / kSliderFillArea.width;
}

std::string Md5(const std::string& text) { return engine::Hash::ToHex(engine::Hash::MD5(text)); }

class LoadingScreenTest : public ::testing::Test {
 protected:
  // Three scripts; the second comes late, the last one later still, so that
  // the loading screen shows a part of the update for a while.
  void PublishSlowScripts() {
    ServerFile("ResourcePath_ANDROID.dat", R"([{"ExeVer":"1.7","DataVer":"3"}])");
    std::string list;
    for (const char* name : {"Game", "Network", "Last"}) {
      std::string body = std::string(name) == "Game"
                             ? "Game = {}\nlocal n = 0\nfunction Game.Update() n = n + 1 if n == 3 then "
                               "Engine.Application.Quit() end end\n"
                             : std::string(name) + " = {}\n";
      ServerFile(std::string("3/LuaScripts/Lua/Logic/") + name + ".lua", body);
      list += (list.empty() ? "" : "\n") + std::string("Lua/Logic/") + name + ".lua|" + Md5(body);
    }
    ServerFile("3/LuaScripts/LuaScripts.dat", list);
    http_.Delay("/vud/3/LuaScripts/Lua/Logic/Network.lua", std::chrono::milliseconds(2500));
    http_.Delay("/vud/3/LuaScripts/Lua/Logic/Last.lua", std::chrono::milliseconds(12000));
  }
  void ServerFile(const std::string& name, const std::string& content) {
    auto path = server_.path() / "vud" / name;
    std::filesystem::create_directories(path.parent_path());
    testsupport::WriteFile(path, content);
  }

  int Run(const std::string& options) {
    std::string command = (testsupport::BinDir() / "qzclient").string() + " run --data " + (dir_ / "data").string() +
                          " --screen 1280x720 " + options + " 2>" + (dir_ / "stderr.txt").string();
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Stderr() const { return testsupport::ReadFile(dir_ / "stderr.txt"); }
  DecodedImage Png(const std::string& name) const {
    std::string bytes = testsupport::ReadFile(dir_ / name);
    return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  }
  std::string Shot(const std::string& name) const { return (dir_ / name).string(); }

  testsupport::TempDir dir_;
  testsupport::TempDir server_;
  testsupport::LoopbackServer http_;
};

TEST_F(LoadingScreenTest, ShowsTheLogoThenTheCaptionAndTheFilledBarDuringAnUpdate) {
  std::filesystem::create_directories(server_.path() / "vud");
  http_.ServeFolder(server_.path() / "vud", "/vud/");
  PublishSlowScripts();
  // Real clock: the first shot is inside the logo's three seconds; by the
  // second the late script has come (the caption refreshes at most once a
  // second) and the last one is still on its way.
  int status = Run("--server " + http_.Url("/vud/") + " --timeout 30 --screenshot " + Shot("logo.png") +
                   "@15 --screenshot " + Shot("loading.png") + "@150");
  ASSERT_EQ(status, 0) << Stderr();

  DecodedImage logo = Png("logo.png");
  ASSERT_EQ(logo.width, 1280);
  ASSERT_EQ(logo.height, 720);
  EXPECT_GT(PixelsOffBackground(logo, kLogo), kLogo.width * kLogo.height / 4) << "the logo picture is drawn";

  DecodedImage loading = Png("loading.png");
  EXPECT_EQ(PixelsOffBackground(loading, kLogo), 0) << "the logo is gone after three seconds";
  EXPECT_GT(PixelsOffBackground(loading, kCaption), 300) << "the caption's letters are drawn";
  // Two of the three scripts are in: the bar is filled to two thirds.
  EXPECT_NEAR(FilledShare(loading), 2.0 / 3.0, 0.02);
}

TEST_F(LoadingScreenTest, AFatalMessageShowsItsTextAndItsButton) {
  int status = Run("--offline --clock sim --confirm-after 100 --frames 3 --screenshot " + Shot("message.png"));
  ASSERT_EQ(status, 3) << Stderr();
  DecodedImage message = Png("message.png");
  EXPECT_GT(PixelsOffBackground(message, kMessageText), 1000) << "the message's Chinese text is drawn";
  const ScreenRect buttonMiddle{kConfirmButton.x + 4, kConfirmButton.y + 4, 40, 10};
  EXPECT_EQ(PixelsOffBackground(message, buttonMiddle), 0) << "the button's own colour at its left";
  EXPECT_GT(PixelsOffBackground(message, {kConfirmButton.x + 60, kConfirmButton.y + 10, 80, 40}), 100)
      << "the label on the button";
  EXPECT_TRUE(Near(Pixel(message, kConfirmButton.x + 10, kConfirmButton.y + 30), {189, 120, 41, 255}, 16))
      << "the button is drawn in its colour";
}

}  // namespace
