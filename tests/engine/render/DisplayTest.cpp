/*
 * Checks how display options are read from the command line, and which frames a display without a
 * window draws and saves. A display asks its source for a draw list when a frame has to be drawn.
 * AfterFrame is called once a frame and writes the screenshots due then; Finish is called once at
 * the end, for the last frame and for requests that were never met. The tests read the pictures
 * back or count the calls to the source.
 */
#include <gtest/gtest.h>

#include "engine/CommandLine.h"
#include "engine/Screen.h"
#include "engine/SystemInfo.h"
#include "engine/Texture2D.h"
#include "engine/render/Display.h"
#include "engine/render/Renderer.h"
#include "support/TestSupport.h"

namespace {

using engine::render::Display;
using engine::render::DisplayOptions;
using engine::render::ScreenshotRequest;

engine::DecodedImage ReadPng(const std::filesystem::path& path) {
  std::string bytes = testsupport::ReadFile(path);
  // The decoder gets a view of the string's memory, so the string has to live until the call
  // returns.
  return engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

TEST(ScreenshotRequest, ParsesFileAndFrame) {
  auto last = ScreenshotRequest::Parse("out/shot.png");
  EXPECT_EQ(last.path, "out/shot.png");
  EXPECT_FALSE(last.frame);
  // The frame follows the last @, so an earlier one stays part of the name, and the ending may be
  // in capitals.
  auto tenth = ScreenshotRequest::Parse("a@b.PNG@10");
  EXPECT_EQ(tenth.path, "a@b.PNG");
  EXPECT_EQ(tenth.frame, 10);
  // Frames count from 1, so 0 is refused like a negative, empty or non-numeric one. The name needs
  // a .png ending and something before it.
  for (const char* bad : {"shot.jpg", "shot.png@0", "shot.png@", "shot.png@x", "shot.png@-3", ".png", "shot@3"})
    EXPECT_THROW(ScreenshotRequest::Parse(bad), engine::UsageError) << bad;
}

DisplayOptions Parse(std::vector<std::string> args) {
  // Screen and fps take one value, window is a bare switch and screenshot may be repeated.
  engine::ArgParser parser(std::move(args), {"screen", "fps"}, {"window"}, {"screenshot"});
  return DisplayOptions::Parse(parser);
}

TEST(DisplayOptions, ReadsTheCommandLine) {
  auto defaults = Parse({});
  EXPECT_EQ(defaults.width, 1280);
  EXPECT_EQ(defaults.height, 720);
  EXPECT_FALSE(defaults.window);
  EXPECT_EQ(defaults.fps, 30);
  auto options =
      Parse({"--screen", "320x200", "--window", "--fps", "60", "--screenshot", "a.png", "--screenshot", "b.png@4"});
  EXPECT_EQ(options.width, 320);
  EXPECT_EQ(options.height, 200);
  EXPECT_TRUE(options.window);
  EXPECT_EQ(options.fps, 60);
  ASSERT_EQ(options.screenshots.size(), 2u);
  EXPECT_EQ(options.screenshots[1].frame, 4);
  // Both sides must be present, above zero and not too large, with nothing after them.
  for (const char* bad : {"320", "0x200", "320x", "x200", "320x200x1", "99999x10"})
    EXPECT_THROW(Parse({"--screen", bad}), engine::UsageError) << bad;
  EXPECT_THROW(Parse({"--fps", "0"}), engine::UsageError);
}

// A list with a clear colour and no drawing fills the whole picture, so its first pixel is enough
// to tell which frame it shows.
engine::render::DrawList Filled(engine::Color colour) {
  engine::render::DrawList list;
  list.clearColour = colour;
  return list;
}

// Screenshots of given frames and of the last one, at the screen size, each
// showing the list of its own frame.
TEST(Display, WritesScreenshotsOfTheFramesAskedFor) {
  testsupport::TempDir dir;
  DisplayOptions options;
  options.width = 40;
  options.height = 30;
  // An entry without a number asks for the last frame, which is known only when Finish is called.
  options.screenshots = {{dir / "second.png", 2}, {dir / "last.png", std::nullopt}};
  Display display(options);
  EXPECT_EQ(engine::Screen::width(), 40);
  EXPECT_EQ(engine::Screen::height(), 30);
  ASSERT_TRUE(display.hasContext());
  int frame = 0;
  // The source reads the counter by reference, so the colour follows the frame in progress: red
  // for frame 2, blue for the others.
  display.set_drawListSource([&] {
    return Filled(frame == 2 ? engine::Color{1, 0, 0, 1} : engine::Color{0, 0, 1, 1});
  });
  for (frame = 1; frame <= 4; ++frame) display.AfterFrame();
  // The loop leaves the counter at 5. Setting it back to 4 keeps it on the last real frame in case
  // Finish asks for a list.
  frame = 4;
  display.Finish();
  auto second = ReadPng(dir / "second.png");
  EXPECT_EQ(second.width, 40);
  EXPECT_EQ(second.height, 30);
  EXPECT_EQ(second.pixels[0], 255);  // red
  auto last = ReadPng(dir / "last.png");
  EXPECT_EQ(last.pixels[0], 0);
  EXPECT_EQ(last.pixels[2], 255);  // blue
  EXPECT_FALSE(engine::SystemInfo::Current().graphicsDeviceVersion.empty());
}

TEST(Display, HeadlessDrawsOnlyTheFramesAScreenshotNeeds) {
  testsupport::TempDir dir;
  DisplayOptions options;
  options.width = 8;
  options.height = 8;
  options.screenshots = {{dir / "third.png", 3}};
  Display display(options);
  int drawn = 0;
  display.set_drawListSource([&] {
    ++drawn;
    return engine::render::DrawList{};
  });
  for (int i = 0; i < 5; ++i) display.AfterFrame();
  display.Finish();
  // Five frames pass, but just the third has a screenshot due, so the source is called once.
  // Finish adds no call, as no picture of the last frame was asked for.
  EXPECT_EQ(drawn, 1);
}

TEST(Display, ReleasesDestroyedTexturesAfterEveryFrame) {
  testsupport::TempDir dir;
  DisplayOptions options;
  options.width = 8;
  options.height = 8;
  // Makes the first frame a drawn one, so that the renderer really takes up the texture.
  options.screenshots = {{dir / "first.png", 1}};
  Display display(options);
  auto texture = engine::Texture2D::Create(2, 2);
  // The draw list refers to this mesh by pointer, so it must outlive the frames that are drawn.
  engine::ui::UIMesh mesh;
  mesh.vertices.resize(3);
  mesh.indices = {0, 1, 2};
  display.set_drawListSource([&] {
    engine::render::DrawList list;
    list.canvases.push_back({0, {{&mesh, texture}}});
    return list;
  });
  display.AfterFrame();
  ASSERT_EQ(display.renderer()->textures().size(), 1u);
  engine::Object::DestroyImmediate(texture.get());
  display.AfterFrame();  // headless: this frame is not drawn
  // The release must not depend on drawing: the second frame builds no list and still has to drop
  // the texture.
  EXPECT_EQ(display.renderer()->textures().size(), 0u);
}

TEST(Display, AScreenshotOfAFrameNeverReachedFails) {
  testsupport::TempDir dir;
  DisplayOptions options;
  options.width = 8;
  options.height = 8;
  options.screenshots = {{dir / "late.png", 10}};
  Display display(options);
  display.AfterFrame();
  // One frame of the ten has passed, so the picture can no longer be made. Finish reports that as
  // an error and leaves no file behind.
  EXPECT_THROW(display.Finish(), std::runtime_error);
  EXPECT_FALSE(std::filesystem::exists(dir / "late.png"));
}

TEST(Display, AnUnwritableScreenshotFailsNamingTheFile) {
  DisplayOptions options;
  options.width = 8;
  options.height = 8;
  options.screenshots = {{"/nonexistent-folder/shot.png", 1}};
  Display display(options);
  try {
    // The picture is due on frame 1, so the error comes from this call and not from Finish.
    display.AfterFrame();
    FAIL() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("/nonexistent-folder/shot.png"), std::string::npos);
  }
}

}  // namespace
