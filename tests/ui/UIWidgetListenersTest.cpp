/*
 * Drives a dropdown and an input field on a real canvas and checks what their Lua listeners are
 * told. A test builds its widget from a JSON template, steps the scene, registers listeners
 * through a Lua chunk, then taps, types or writes a value. The listeners append to the Lua global
 * "calls", which is compared as one comma-joined string. That list keeps growing within a test, so
 * later expectations include earlier entries unless a chunk empties it first.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"
#include "ui/PanelScene.h"
#include "ui/UIDropdown.h"
#include "ui/UIInputField.h"

namespace {

using uitest::PanelScene;

// The widgets with Lua listeners, built from templates on a real canvas and
// driven by scripted input; listeners write into the global list "calls".
class UIWidgetListenersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // find() puts "Canvas/" before the name, so the tests name a widget as their template does.
    scene_.Lua("calls = {} function find(name) return Engine.GameObject.Find('Canvas/' .. name) end");
  }
  std::string Calls() { return scene_.Eval("return table.concat(calls, ',')"); }

  PanelScene scene_;
};

TEST_F(UIWidgetListenersTest, DropdownTellsTheScriptsWheneverItsListClosesOrItsValueIsWritten) {
  auto* object = scene_.Build(R"({"name": "Kinds", "rect": )" + PanelScene::Rect(100, 400, 200, 30) + R"(,
      "components": [{"type": "Image"}, {"type": "UIDropdown", "options": ["一", "二", "三"], "captionText": "Label"}],
      "children": [{"name": "Label", "rect": )" + PanelScene::Rect(0, 0, 200, 30) +
                              R"(, "components": [{"type": "Text"}]}]})");
  auto* dropdown = object->GetComponent<qz::UIDropdown>();
  scene_.Step();
  // The same function is added twice, yet the choice below is expected as a single "1": a listener
  // registered again is still called once.
  scene_.Lua("local d = find('Kinds'):GetComponent(UIDropdown)\n"
             "local f = function(index) calls[#calls + 1] = index end\n"
             "d:AddListener(f) d:AddListener(f)");
  scene_.Play(PanelScene::Tap(200, 415));
  ASSERT_TRUE(dropdown->IsExpanded());
  scene_.Play(PanelScene::Tap(200, 355));  // the second item: y 340..370
  EXPECT_EQ(Calls(), "1");
  scene_.Play(PanelScene::Tap(200, 415));
  // Closing the list without choosing also notifies, with the unchanged value 1.
  scene_.Play(PanelScene::Tap(900, 100));  // closed without a choice
  EXPECT_EQ(Calls(), "1,1");
  // Writing 1 over the current 1 still notifies, so the two writes add "1,2" and not just "2".
  scene_.Lua("local d = find('Kinds'):GetComponent(UIDropdown) d.value = 1 d.value = 2");
  EXPECT_EQ(Calls(), "1,1,1,2");
  scene_.Lua("local d = find('Kinds'):GetComponent(UIDropdown)\n"
             "d:ClearOption() d:AddOption('甲') d:SetInteractable(false)");
  EXPECT_EQ(dropdown->options.size(), 1u);
  EXPECT_FALSE(dropdown->interactable());
}

TEST_F(UIWidgetListenersTest, InputFieldTellsTheScriptsOfChangesAndTheEndOfEditing) {
  auto* object = scene_.Build(R"({"name": "Account", "rect": )" + PanelScene::Rect(100, 100, 300, 40) + R"(,
      "components": [{"type": "Image"}, {"type": "UIInputField", "textComponent": "Text"}],
      "children": [{"name": "Text", "rect": )" + PanelScene::Rect(0, 0, 300, 40) +
                              R"(, "components": [{"type": "Text"}]}]})");
  scene_.Step();
  scene_.Lua("local f = find('Account'):GetComponent(UIInputField) f.parameter = 'acct'\n"
             "f:AddListener(function(text, p) calls[#calls + 1] = text .. '/' .. p end)");
  scene_.Play(PanelScene::Tap(200, 120) +
              R"({"frame": 3, "type": "text", "text": "ab"}
                 {"frame": 4, "type": "key", "key": "return"})");
  EXPECT_EQ(Calls(), "ab/acct,ab/acct");  // the change, then the end of editing
  // With onChangeEvent off, typing "c" is silent and the return key alone reports. The field kept
  // "ab" from the first round, hence "abc".
  scene_.Lua("calls = {} local f = find('Account'):GetComponent(UIInputField) f.onChangeEvent = false");
  scene_.Play(PanelScene::Tap(200, 120) +
              R"({"frame": 3, "type": "text", "text": "c"}
                 {"frame": 4, "type": "key", "key": "return"})");
  EXPECT_EQ(Calls(), "abc/acct");
  scene_.Lua("calls = {} local f = find('Account'):GetComponent(UIInputField) f:ClearListener()");
  object->GetComponent<qz::UIInputField>()->set_text("x");
  EXPECT_EQ(Calls(), "");
}

TEST_F(UIWidgetListenersTest, AFailingListenerEndsThatNotification) {
  auto* object = scene_.Build(R"({"name": "Field", "rect": )" + PanelScene::Rect(100, 100, 300, 40) +
                              R"(, "components": [{"type": "UIInputField"}]})");
  scene_.Step();
  // The order matters: the failing listener comes first, so an empty "calls" shows that the second
  // one was not reached.
  scene_.Lua("local f = find('Field'):GetComponent(UIInputField)\n"
             "f:AddListener(function() error('listener broke') end)\n"
             "f:AddListener(function(text) calls[#calls + 1] = text end)");
  testsupport::LogCapture log;
  // The Lua error does not come out of set_text as an exception; it ends up in the log that the
  // capture above collects.
  object->GetComponent<qz::UIInputField>()->set_text("x");
  EXPECT_EQ(Calls(), "");
  EXPECT_TRUE(log.Contains("listener broke"));
}

}  // namespace
