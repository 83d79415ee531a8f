/*
 * Takes one panel from template to closed through the Lua side. C++ wraps the JSON in a Prefab and
 * publishes it as a Lua global; the script instantiates it under the canvas, then initialises and
 * opens its controller. A tap played as scripted input must reach the listener set in
 * Bag.Initialize, which counts it and closes the panel. The checks read the outcome back through
 * Lua.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/Prefab.h"
#include "ui/PanelScene.h"
#include "ui/UIController.h"

namespace {

using uitest::PanelScene;

// The road the scripts take: the panel's template arrives as a Prefab (what
// QZResourceManager.Load hands the callback for a ".prefab" asset), is
// instantiated under the canvas, and its controller runs the panel table.
TEST(PanelTemplateTest, AScriptInstantiatesAPanelTemplateAndDrivesIt) {
  PanelScene scene;
  auto prefab = std::make_shared<engine::Prefab>("UI/Bag.prefab", nlohmann::json::parse(R"({
      "name": "Bag", "rect": )" + PanelScene::Rect(0, 0, 300, 300) + R"(,
      "components": [{"type": "UIController", "texts": ["Title"], "events": ["Ok"]}],
      "children": [
        {"name": "Title", "rect": )" + PanelScene::Rect(0, 250, 300, 50) +
                                                                                         R"(, "components": [{"type": "Text", "text": "@3@"}]},
        {"name": "Ok", "rect": )" + PanelScene::Rect(0, 0, 100, 100) +
                                                                                         R"(, "components": [{"type": "Image"}, {"type": "UIEvent"}]}]})"));
  luatest::LuaTestHost& host = scene.host();
  // PushValue leaves the prefab on top of the Lua stack and lua_setglobal pops it, so the two
  // calls must stay adjacent and come before the script that reads bagTemplate.
  qz::PushValue(host.state().registry(), host.state().L(), prefab);
  lua_setglobal(host.state().L(), "bagTemplate");
  scene.Lua(R"(
    clicks = 0
    function string.Get(id) return ({ [3] = '背包' })[id] end
    Bag = {}
    function Bag.Initialize(panel)
      local controller = panel:GetComponent(UIController)
      controller:FindEvent('Ok'):SetListener(UIEventKind.PointerClick, function() clicks = clicks + 1 controller:Close() end)
    end
    local canvas = Engine.GameObject.Find('Canvas')
    Bag.panel = bagTemplate:Instantiate(canvas.transform)
    Bag.controller = Bag.panel:GetComponent(UIController)
    Bag.controller:Initialize('')
    Bag.controller:Open())");
  scene.Step();
  EXPECT_EQ(scene.Eval("return Bag.controller:FindText('Title').text"), "背包");
  EXPECT_EQ(scene.Eval("return tostring(Bag.panel.activeSelf)"), "true");
  // (50, 50) lies inside Ok's 100 x 100 square and below Title, which starts at y = 250.
  scene.Play(PanelScene::Tap(50, 50));
  // The count and the flag are joined into one string: "1false" means the listener ran once and
  // Close made the panel inactive.
  EXPECT_EQ(scene.Eval("return clicks .. tostring(Bag.panel.activeSelf)"), "1false");
}

}  // namespace
