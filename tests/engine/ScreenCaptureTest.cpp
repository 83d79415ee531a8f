// Screenshots that scripts ask for: names stay below their folder, requests
// are handed over once, and the picture lands under its name without
// following a planted link.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/ImageCodec.h"
#include "engine/ScreenCapture.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using engine::ScreenCapture;

engine::DecodedImage TwoPixels() {
  return {2, 1, engine::TextureFormat::RGBA32, {255, 0, 0, 255, 0, 0, 255, 128}};
}

class ScreenCaptureTest : public ::testing::Test {
 protected:
  void TearDown() override { ScreenCapture::TakeRequests(); }
  testsupport::TempDir root_;
};

TEST_F(ScreenCaptureTest, NamesOutsideTheFolderOrNotPngAreRefused) {
  for (const char* name : {"../up.png", "/tmp/absolute.png", "Shots/../../up.png", "a\\b.png", "", "shot.jpg", "Shots"}) {
    EXPECT_ANY_THROW(ScreenCapture::CaptureScreenshot(root_.path(), name)) << name;
  }
  EXPECT_TRUE(ScreenCapture::TakeRequests().empty());
}

TEST_F(ScreenCaptureTest, ARequestIsHandedOverOnceAndWrittenWithItsFolder) {
  ScreenCapture::CaptureScreenshot(root_.path(), "Shots/title.png");
  const auto requests = ScreenCapture::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(ScreenCapture::TakeRequests().empty());
  ScreenCapture::Write(requests[0], TwoPixels());
  const std::string bytes = testsupport::ReadFile(root_ / "Shots" / "title.png");
  const auto picture = engine::ImageCodec::DecodePng({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
  EXPECT_EQ(picture.width, 2);
  EXPECT_EQ(picture.pixels, TwoPixels().pixels);
}

// A script asking every frame, with no display to take the requests (the
// `lua` command), must not grow the list for ever.
TEST_F(ScreenCaptureTest, WaitingRequestsAreBoundedAndARepeatedNameAddsNothing) {
  for (int frame = 0; frame < 100; ++frame) ScreenCapture::CaptureScreenshot(root_.path(), "title.png");
  for (std::size_t i = 1; i < ScreenCapture::kMaxPending; ++i)
    ScreenCapture::CaptureScreenshot(root_.path(), "shot" + std::to_string(i) + ".png");
  EXPECT_THROW(ScreenCapture::CaptureScreenshot(root_.path(), "one-too-many.png"), std::length_error);
  EXPECT_EQ(ScreenCapture::TakeRequests().size(), ScreenCapture::kMaxPending);
}

TEST_F(ScreenCaptureTest, APlantedLinkIsNotWrittenThrough) {
  testsupport::TempDir outside;
  fs::create_directory_symlink(outside.path(), root_ / "Shots");
  ScreenCapture::CaptureScreenshot(root_.path(), "Shots/title.png");
  const auto requests = ScreenCapture::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_ANY_THROW(ScreenCapture::Write(requests[0], TwoPixels()));
  EXPECT_TRUE(fs::is_empty(outside.path()));
}

}  // namespace
