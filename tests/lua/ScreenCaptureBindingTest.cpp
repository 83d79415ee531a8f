// Engine.ScreenCapture for scripts: names count from the data folder and may
// not leave it.
#include <gtest/gtest.h>

#include "engine/ScreenCapture.h"
#include "lua/LuaTestHost.h"

namespace {

TEST(ScreenCaptureBindingTest, NamesAreBelowTheDataFolderAndMayNotLeaveIt) {
  luatest::LuaTestHost host;
  host.Run("Engine.ScreenCapture.CaptureScreenshot('Screenshots/title.png')");
  // Taking the requests also empties the queue, which the last expectation relies on: it then
  // shows that the refused names queued nothing.
  const auto requests = engine::ScreenCapture::TakeRequests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].root, host.data().path());
  EXPECT_EQ(requests[0].name, "Screenshots/title.png");
  // A parent step, an absolute path and a wrong extension are each refused, and the error has to
  // quote the name given.
  for (const char* name : {"../title.png", "/tmp/title.png", "title.bmp"}) {
    const std::string error = host.ErrorOf(std::string("Engine.ScreenCapture.CaptureScreenshot('") + name + "')");
    EXPECT_NE(error.find(name), std::string::npos) << error;
  }
  EXPECT_TRUE(engine::ScreenCapture::TakeRequests().empty());
}

}  // namespace
