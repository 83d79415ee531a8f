/*
 * Runs UI event components on a canvas and checks what reaches Lua listeners, the engine button
 * and the transform. Each test builds its widgets from JSON, steps the scene once so the
 * components start, registers listeners from a script and then plays pointer input or calls the
 * handlers by hand. The listeners append to one Lua list, so a single joined string proves which
 * calls came, on which object and in what order. Later widgets lie above earlier ones, which the
 * overlap tests rely on.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/Button.h"
#include "support/TestSupport.h"
#include "ui/PanelScene.h"
#include "ui/UIAnimationEvent.h"
#include "ui/UIEvent.h"
#include "ui/UIEventDrag.h"

namespace {

using uitest::PanelScene;

// Widgets built from templates on a real canvas, driven by scripted input;
// Lua listeners write what they got into the global list "calls".
class UIEventBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // note(text) returns a new closure that appends "text:objectName", so one helper serves every
    // kind and object. find() looks under Canvas, so objects created outside it need the full
    // lookup.
    scene_.Lua("calls = {}\n"
               "function note(text) return function(sender) calls[#calls + 1] = text .. ':' .. sender.gameObject.name end end\n"
               "function find(name) return Engine.GameObject.Find('Canvas/' .. name) end");
  }
  // A 100 x 100 image at (x, y) with these components besides.
  engine::GameObject* Widget(const std::string& name, float x, float y, const std::string& components) {
    // The components text is pasted into the JSON array right after the Image entry, so it must
    // begin with a comma; an empty string leaves the image alone.
    return scene_.Build(R"({"name": ")" + name + R"(", "rect": )" + PanelScene::Rect(x, y, 100, 100) +
                        R"(, "components": [{"type": "Image"})" + components + "]}");
  }
  std::string Calls() { return scene_.Eval("return table.concat(calls, ',')"); }

  PanelScene scene_;
};

TEST_F(UIEventBridgeTest, APassedClickReachesTheButtonBeneath) {
  auto* button = Widget("Button", 0, 0, R"(, {"type": "Button"})")->GetComponent<engine::ui::Button>();
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  Widget("Overlay", 0, 0, R"(, {"type": "UIEvent"})");
  scene_.Step();
  // Without a pass-through set, the overlay takes the click and the button's host counter stays at
  // 0.
  scene_.Lua("local overlay = find('Overlay'):GetComponent(UIEvent)\n"
             "overlay:SetListener(UIEventKind.PointerClick, note('click'))");
  scene_.Play(PanelScene::Tap(50, 50));
  EXPECT_EQ(Calls(), "click:Overlay");
  EXPECT_EQ(clicks, 0);
  // The listener stays registered when pass-through is switched on, so the second tap adds another
  // overlay entry and also raises the button's count to 1.
  scene_.Lua("find('Overlay'):GetComponent(UIEvent):SetPassEvent(UIEventKind.PointerClick)");
  scene_.Play(PanelScene::Tap(50, 50));
  EXPECT_EQ(Calls(), "click:Overlay,click:Overlay");
  EXPECT_EQ(clicks, 1);
}

TEST_F(UIEventBridgeTest, OverlaysThatAllPassTheEventOnNeverLoop) {
  Widget("Bottom", 0, 0, R"(, {"type": "UIEvent"})");
  Widget("Middle", 0, 0, R"(, {"type": "UIEvent"})");
  Widget("Top", 0, 0, R"(, {"type": "UIEvent"})");
  scene_.Step();
  // All three overlap exactly and each passes the click on. A naive hand-over could send it from
  // Middle back to Top; the expected string has each name once, from the top down.
  scene_.Lua("for _, name in ipairs({'Bottom', 'Middle', 'Top'}) do\n"
             "  local e = find(name):GetComponent(UIEvent)\n"
             "  e:SetListener(UIEventKind.PointerClick, note('click')) e:SetPassEvent(UIEventKind.PointerClick)\n"
             "end");
  scene_.Play(PanelScene::Tap(50, 50));
  EXPECT_EQ(Calls(), "click:Top,click:Middle,click:Bottom");
}

TEST_F(UIEventBridgeTest, ADragReachesOnlyTheDragComponent) {
  Widget("Handle", 0, 0, R"(, {"type": "UIEvent"}, {"type": "UIEventDrag"})");
  Widget("Button", 300, 0, R"(, {"type": "UIEvent"})");
  scene_.Step();
  // Both components on Handle listen for all seven kinds with different prefixes, so the prefix in
  // the result tells which of the two received an event.
  scene_.Lua(R"(
    local kinds = { 'PointerDown', 'PointerUp', 'PointerClick', 'InitializePotentialDrag', 'BeginDrag', 'Drag', 'EndDrag' }
    for _, name in ipairs({'Handle', 'Button'}) do
      for _, kind in ipairs(kinds) do
        find(name):GetComponent(UIEvent):SetListener(UIEventKind[kind], note('tap ' .. kind))
      end
    end
    local drag = find('Handle'):GetComponent(UIEventDrag)
    for _, kind in ipairs(kinds) do drag:SetListener(UIEventKind[kind], note('drag ' .. kind)) end)");
  // Presses at x + 50, moves to x + 80 and x + 90 and releases there. For x = 300 that is 350 to
  // 390, which stays inside the 100 wide button.
  auto drag = [](float x) {
    return PanelScene::Pointer("down", x + 50, 50, 1) + PanelScene::Pointer("move", x + 80, 50, 2) +
           PanelScene::Pointer("move", x + 90, 50, 3) + PanelScene::Pointer("up", x + 90, 50, 4);
  };
  scene_.Play(drag(0));
  // The first move yields BeginDrag and Drag, the second only Drag. No PointerClick follows the
  // release, because the press had become a drag.
  EXPECT_EQ(Calls(),
            "tap PointerDown:Handle,tap InitializePotentialDrag:Handle,drag BeginDrag:Handle,drag Drag:Handle,"
            "drag Drag:Handle,tap PointerUp:Handle,drag EndDrag:Handle");
  scene_.Lua("calls = {}");
  scene_.Play(drag(300));  // no drag component: no drag at all, so the release clicks
  EXPECT_EQ(Calls(), "tap PointerDown:Button,tap PointerUp:Button,tap PointerClick:Button");
}

TEST_F(UIEventBridgeTest, ScriptsRaiseEventsByHand) {
  Widget("Button", 0, 0, R"(, {"type": "UIEvent", "clickAudioPath": "Sound/Tap"})");
  scene_.Step();
  // AudioManager is a plain Lua global here, so a stub table can record the sound in the same list
  // and show that it comes before the click listener. OnEndEdit reaches the listener registered
  // for Submit.
  scene_.Lua(R"(
    AudioManager = { PlayOnce = function(path, kind) calls[#calls + 1] = 'sound ' .. path .. ' ' .. kind end }
    local e = find('Button'):GetComponent(UIEvent)
    e:SetListener(UIEventKind.PointerClick, note('click'))
    e:SetListener(UIEventKind.Submit, note('submit'))
    e:SetListener(UIEventKind.Cancel, note('cancel'))
    e:OnPointerClick() e:OnEndEdit() e:OnCancel())");
  EXPECT_EQ(Calls(), "sound Sound/Tap 0,click:Button,submit:Button,cancel:Button");
}

TEST_F(UIEventBridgeTest, ListenersReadTheEventData) {
  Widget("Button", 0, 0, R"(, {"type": "UIEvent"})");
  scene_.Step();
  // The guard on d matters because a call by hand leaves eventData nil. For the tap the pieces are
  // true, button 0, click count 1 and the pressed object's name, giving "true01Button".
  scene_.Lua(R"(
    local e = find('Button'):GetComponent(UIEvent)
    e:SetListener(UIEventKind.PointerClick, function(sender)
      local d = sender.eventData
      calls[#calls + 1] = d and (tostring(d.isPointer) .. d.button .. d.clickCount .. d.pointerPress.name) or 'none'
    end))");
  scene_.Play(PanelScene::Tap(50, 50));
  scene_.Lua("find('Button'):GetComponent(UIEvent):OnPointerClick()");  // by hand: no data
  EXPECT_EQ(Calls(), "true01Button,none");
}

TEST_F(UIEventBridgeTest, PressScaleTweensUpAndBack) {
  auto* button = Widget("Button", 0, 0, R"(, {"type": "UIEvent", "clickScale": true})");
  scene_.Step();
  // The press and the release are played separately, with steps between them, so that the scale
  // can be read at the end of each tween.
  scene_.Play(PanelScene::Pointer("down", 50, 50, 1));
  scene_.Step(5);  // 0.1 s and a little more
  EXPECT_FLOAT_EQ(button->transform()->localScale().x, 1.1f);
  scene_.Play(PanelScene::Pointer("up", 50, 50, 1));
  scene_.Step(5);
  EXPECT_FLOAT_EQ(button->transform()->localScale().x, 1.0f);
}

TEST_F(UIEventBridgeTest, AnimationEventsCallTheScriptWithTheComponent) {
  auto object = engine::GameObject::Create("Sprite", nullptr, true);
  auto* animation = object->AddComponent<qz::UIAnimationEvent>();
  animation->AnimateCallLua();  // no callback yet: nothing
  scene_.Lua("local a = Engine.GameObject.Find('Sprite'):GetComponent(UIAnimationEvent)\n"
             "a.parameter = 'hit' a:SetAnimateCallBck(function(sender) calls[#calls + 1] = sender.parameter end)");
  // The callback receives the component itself, which is how the script can read back the
  // parameter it stored there.
  animation->AnimateCallLua();
  EXPECT_EQ(Calls(), "hit");
}

}  // namespace
