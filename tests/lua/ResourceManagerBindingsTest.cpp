#include <gtest/gtest.h>

#include <string>

#include "lua/LuaTestHost.h"

namespace {

// The resource manager's screen fields hold the engine's own widget classes
// (every member of the engine's registration, not a reduced copy), and a
// widget destroyed from a script reads as nil.
TEST(ResourceManagerBindingsTest, ScreenFieldsHoldEngineWidgetsWeakly) {
  luatest::LuaTestHost host;
  testsupport::LogCapture log;  // the test scene has no loading screen to show
  EXPECT_EQ(host.Eval("local rm = QZResourceManager.instance\n"
                      "local text = Engine.GameObject('Label'):AddComponent(Engine.UI.Text)\n"
                      "local slider = Engine.GameObject('Bar'):AddComponent(Engine.UI.Slider)\n"
                      "rm.text_Content = text rm.loadingSlider = slider\n"
                      "text.text = 'shown' slider.value = 0.5\n"
                      "local seen = rm.text_Content.text .. tostring(rm.text_Content.supportRichText) ..\n"
                      "             rm.loadingSlider.normalizedValue\n"
                      "Engine.Object.DestroyImmediate(text.gameObject)\n"
                      "Engine.Object.Destroy(slider.gameObject)\n"
                      "return seen .. ':' .. tostring(rm.text_Content)"),
            "showntrue0.5:nil");
  host.loop().Step();
  EXPECT_EQ(host.Eval("return tostring(QZResourceManager.instance.loadingSlider)"), "nil");
}

}  // namespace
