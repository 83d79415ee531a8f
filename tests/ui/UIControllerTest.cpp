/*
 * Drives panels through Lua scripts and simulated taps and checks what the controller does to them
 * and what it tells the script. A PanelScene builds the objects from JSON, Lua code installs
 * callbacks, and taps or direct calls then set things off. In the fixture tests the callbacks
 * append to one Lua list, which is read back as a comma-joined string, so a single comparison
 * covers both which calls came and in what order. The script table has to be defined before
 * Initialize is called, since that is when its own Initialize function runs. The later tests build
 * a scene of their own instead.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "support/TestSupport.h"
#include "textures/QZAtlasManager.h"
#include "ui/PanelScene.h"
#include "ui/UIController.h"

namespace {

using uitest::PanelScene;

// A panel "Shop" (hidden until opened) with a close button, and a launcher
// button outside it that opens it. Its script table records what happens
// in the global list "calls".
class UIControllerTest : public ::testing::Test {
 protected:
  // The launcher is a sibling of the panel, not a child, so it can still be tapped while the panel
  // is hidden.
  void SetUp() override {
    scene_.Build(R"({"name": "Launcher", "rect": )" + PanelScene::Rect(0, 0, 100, 100) +
                 R"(, "components": [{"type": "Image"}, {"type": "UIEvent"}]})");
    panel_ = scene_.Build(R"({"name": "Shop", "rect": )" + PanelScene::Rect(200, 200, 400, 300) + R"(,
        "components": [{"type": "UIController", "events": ["Close"], "texts": ["Title"]}],
        "children": [
          {"name": "Title", "rect": )" + PanelScene::Rect(0, 250, 400, 50) +
                          R"(, "components": [{"type": "Text", "text": "Shop"}]},
          {"name": "Close", "rect": )" + PanelScene::Rect(300, 0, 100, 100) +
                          R"(, "components": [{"type": "Image"}, {"type": "UIEvent"}]}]})");
    // Both pointers refer to objects of scene_ and own nothing.
    controller_ = panel_->GetComponent<qz::UIController>();
    // The Lua table bears the same name as the panel object, Shop, and that is how the
    // controller's Initialize reaches Shop.Initialize. The launcher's listener notes the result of
    // Open only after Open has returned, so anything noted by callbacks inside Open comes before
    // "open true" in the list.
    scene_.Lua(R"(
      calls = {}
      function note(text) calls[#calls + 1] = text end
      Shop = {}
      function Shop.Initialize(panel)
        Shop.controller = panel:GetComponent(UIController)
        Shop.controller:FindEvent('Close'):SetListener(UIEventKind.PointerClick, function() Shop.controller:Close('x') end)
      end
      local launcher = Engine.GameObject.Find('Canvas/Launcher'):GetComponent(UIEvent)
      launcher:SetListener(UIEventKind.PointerClick, function() note('open ' .. tostring(Shop.controller:Open('a', 2))) end))");
    scene_.Step();
    // Tests use Shop.controller from here on. Initialize also leaves the panel hidden, so each
    // fixture test starts with a closed panel.
    scene_.Lua("Shop.controller = Engine.GameObject.Find('Canvas/Shop'):GetComponent(UIController)\n"
               "Shop.controller:Initialize('')");
  }
  // The list is emptied only in SetUp, so within a test the string keeps growing and later
  // expectations repeat the earlier entries.
  std::string Calls() { return scene_.Eval("return table.concat(calls, ',')"); }
  // The centre of the launcher, which covers 0 to 100 both ways.
  void TapLauncher() { scene_.Play(PanelScene::Tap(50, 50)); }
  // The centre of the close button: panel corner 200 plus button offset 300 plus half its size 50
  // is 550, and 200 + 0 + 50 is 250.
  void TapClose() { scene_.Play(PanelScene::Tap(550, 250)); }

  PanelScene scene_;
  engine::GameObject* panel_ = nullptr;
  qz::UIController* controller_ = nullptr;
};

TEST_F(UIControllerTest, InitializeCallsTheScriptAndLeavesThePanelHidden) {
  EXPECT_FALSE(panel_->activeSelf());
  EXPECT_FALSE(controller_->visible());
  TapLauncher();
  // The missing onOpen and onVisible callbacks do no harm: Open simply succeeds.
  EXPECT_EQ(Calls(), "open true");
  EXPECT_TRUE(panel_->activeSelf());
  TapClose();  // the close button's listener was set by Shop.Initialize
  EXPECT_FALSE(panel_->activeSelf());
}

// One answer of a Lua callback and whether it should stop the panel from opening or closing. The
// result text is pasted behind "return", so an empty one makes the callback return nothing.
struct VetoCase {
  const char* name;
  const char* result;  // what the callback returns
  bool vetoed;
};

// Deriving from the fixture gives each case a fresh scene with a closed panel.
class OpenVetoTest : public UIControllerTest, public ::testing::WithParamInterface<VetoCase> {};

TEST_P(OpenVetoTest, OnlyFalseFromOnOpenKeepsThePanelClosed) {
  // The launcher calls Open('a', 2), and both arguments must reach onOpen, which joins them to
  // "a2".
  scene_.Lua(std::string("Shop.controller.onOpen = function(a, b) note('onOpen ' .. a .. b) return ") +
             GetParam().result + " end\n"
             "Shop.controller.onVisible = function(v) note('visible ' .. tostring(v)) end");
  TapLauncher();
  if (GetParam().vetoed) {
    // A veto ends Open with false before onVisible is called.
    EXPECT_EQ(Calls(), "onOpen a2,open false");
    EXPECT_FALSE(panel_->activeSelf());
    EXPECT_FALSE(controller_->visible());
  } else {
    // The order matters: onOpen is asked first, then onVisible hears true, and only then does Open
    // return.
    EXPECT_EQ(Calls(), "onOpen a2,visible true,open true");
    EXPECT_TRUE(panel_->activeSelf());
  }
  TapLauncher();  // already open (or again vetoed)
  if (!GetParam().vetoed) {
    // Opening an open panel reports success again but calls neither onOpen nor onVisible a second
    // time.
    EXPECT_EQ(Calls(), "onOpen a2,visible true,open true,open true");
  }
}

// The cases separate Lua's false from values that are merely like it. Nothing and nil count as
// false in a Lua condition, yet they do not veto. Zero is true in Lua anyway. FalseSecond returns
// nil and then false, which shows that only the first result counts.
INSTANTIATE_TEST_SUITE_P(Results, OpenVetoTest,
                         ::testing::Values(VetoCase{"False", "false", true}, VetoCase{"Nothing", "", false},
                                           VetoCase{"True", "true", false}, VetoCase{"Zero", "0", false},
                                           VetoCase{"FalseSecond", "nil, false", false}),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

class CloseVetoTest : public UIControllerTest, public ::testing::WithParamInterface<VetoCase> {};

// The panel is opened before onClose is installed. The 'x' that the close button's listener passes
// to Close must arrive in onClose.
TEST_P(CloseVetoTest, OnlyFalseFromOnCloseKeepsThePanelOpen) {
  TapLauncher();
  scene_.Lua(std::string("Shop.controller.onClose = function(a) note('onClose ' .. a) return ") + GetParam().result +
             " end");
  TapClose();
  EXPECT_EQ(Calls(), "open true,onClose x");
  // After a veto the panel stays both active and visible; otherwise both are false, so the veto
  // flag itself is the expected value.
  EXPECT_EQ(panel_->activeSelf(), GetParam().vetoed);
  EXPECT_EQ(controller_->visible(), GetParam().vetoed);
}

// The Text case returns the string 'false', which is not the boolean and so lets the panel close.
INSTANTIATE_TEST_SUITE_P(Results, CloseVetoTest,
                         ::testing::Values(VetoCase{"False", "false", true}, VetoCase{"Nothing", "", false},
                                           VetoCase{"True", "true", false}, VetoCase{"Text", "'false'", false}),
                         [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST_F(UIControllerTest, AnErrorInOnOpenIsLoggedAndThePanelStillOpens) {
  scene_.Lua("Shop.controller.onOpen = function() error('onOpen broke') end");
  // The capture has to exist before the tap, because the error is logged while Open runs.
  testsupport::LogCapture log;
  TapLauncher();
  // A failing onOpen counts as no veto, so Open still returns true.
  EXPECT_EQ(Calls(), "open true");
  EXPECT_TRUE(panel_->activeSelf());
  EXPECT_TRUE(log.Contains("onOpen broke"));
}

TEST_F(UIControllerTest, CloseOnAHiddenPanelCallsNothing) {
  // The panel is hidden since SetUp, so Close has nothing to do and must not ask the script.
  scene_.Lua("Shop.controller.onClose = function() note('onClose') end\n"
             "Shop.controller:Close()");
  EXPECT_EQ(Calls(), "");
}

TEST_F(UIControllerTest, FadeInCallsOncePerFrameUntilItReportsDone) {
  // The callback notes the frame number with the progress, so the test can tell one call a frame
  // from several calls in the same frame. At 30 frames a second each frame adds a third of the 0.1
  // s fade.
  scene_.Lua(R"(Shop.controller:SetFadeIn(0.1, function(p) note(Engine.Time.frameCount .. ':' .. string.format('%.2f', p)) end))");
  TapLauncher();
  // Eight frames are more than the fade needs, so calls that went on after the end would show up
  // in the count.
  scene_.Step(8);
  // Frame clock: 30 frames a second. The first step runs inside Open, then
  // one a frame: 1 when the clamp reaches it and once more as the end call.
  std::string calls = Calls();
  std::vector<std::string> steps;
  for (std::size_t at = 0; at < calls.size();) {
    // After the last entry find returns npos, which min turns into the string's length; at then
    // moves past the end and the loop stops.
    std::size_t comma = std::min(calls.find(',', at), calls.size());
    // The launcher's own note lands between the first and second fade steps, because the first one
    // runs inside Open. It is dropped so that only fade calls are counted.
    if (std::string step = calls.substr(at, comma - at); step != "open true") steps.push_back(step);
    at = comma + 1;
  }
  // A fatal check, since the code below reads the first step and indexes four progress values.
  ASSERT_EQ(steps.size(), 4u) << calls;
  // stoi stops at the colon, so "12:0.33" gives 12. The later steps must then read "13:0.67",
  // "14:1.00" and "15:1.00".
  int firstFrame = std::stoi(steps[0]);
  const char* progress[] = {"0.33", "0.67", "1.00", "1.00"};
  for (std::size_t i = 0; i < steps.size(); ++i)
    EXPECT_EQ(steps[i], std::to_string(firstFrame + static_cast<int>(i)) + ":" + progress[i]) << calls;
  // Once the fade is over its time is negative.
  EXPECT_LT(controller_->fadeInTime, 0);
}

TEST_F(UIControllerTest, FadeOutKeepsThePanelUntilItEndsThenHidesItBeforeTheLastCall) {
  TapLauncher();
  // Installed after the panel was opened, so the list holds no "visible true" from that.
  scene_.Lua(R"(Shop.controller:SetFadeOut(0.05, function(p) note(string.format('out %.2f', p)) end)
                Shop.controller.onVisible = function(v) note('visible ' .. tostring(v)) end)");
  TapClose();
  EXPECT_TRUE(panel_->activeSelf());
  scene_.Step(4);
  // One frame of 1/30 s is 0.67 of the 0.05 s fade; two would be 1.33 and are clamped to 1.00. The
  // next frame ends the fade: the panel is hidden, onVisible hears false, and the callback gets
  // 1.00 once more.
  EXPECT_EQ(Calls(), "open true,out 0.67,out 1.00,visible false,out 1.00");
  EXPECT_FALSE(panel_->activeSelf());
}

TEST_F(UIControllerTest, OpeningDuringAFadeOutKeepsThePanelShownWhenItEnds) {
  TapLauncher();
  scene_.Lua(R"(Shop.controller:SetFadeOut(0.05, function(p) note(string.format('out %.2f', p)) end)
                Shop.controller.onVisible = function(v) note('visible ' .. tostring(v)) end)");
  TapClose();  // the fade-out's first step, and one frame more
  scene_.Lua("Shop.controller:Open()");  // no fade-in: the fade-out goes on
  scene_.Step(4);
  // The first "visible true" comes from Open, in the middle of the fade-out. The second comes when
  // the fade-out ends and reports the state the panel has by then, so it says true where a plain
  // close would say false.
  EXPECT_EQ(Calls(), "open true,out 0.67,out 1.00,visible true,visible true,out 1.00");
  EXPECT_TRUE(panel_->activeSelf());
  EXPECT_TRUE(controller_->visible());
}

TEST_F(UIControllerTest, FailingFadeCallbacksDoNotStallTheFade) {
  scene_.Lua(R"(Shop.controller:SetFadeIn(0.05, function(p) note('in') error('fade broke') end))");
  testsupport::LogCapture log;
  TapLauncher();
  scene_.Step(4);
  // The same three calls as for a fade of 0.05 s that works: the error costs a log entry, but the
  // progress moves on and the end call still comes.
  EXPECT_EQ(Calls(), "in,open true,in,in");  // the first inside Open
  EXPECT_TRUE(log.Contains("fade broke"));
}

// onHide receives the new visibility, not the argument of Hide: Hide(false) shows the panel and
// notes "hide true", Hide(true) notes "hide false". The onOpen that returns false is there to
// prove that Hide does not ask it.
TEST_F(UIControllerTest, HideTogglesWithoutVetoAndTellsTheScript) {
  scene_.Lua("Shop.controller.onHide = function(v) note('hide ' .. tostring(v)) end\n"
             "Shop.controller.onOpen = function() return false end\n"
             "Shop.controller:Hide(false) note(tostring(Shop.controller.visible))\n"
             "Shop.controller:Hide(true)");
  EXPECT_EQ(Calls(), "hide true,true,hide false");
  EXPECT_FALSE(panel_->activeSelf());
}

TEST_F(UIControllerTest, ScriptsFindWidgetsByExactNameOnly) {
  EXPECT_EQ(scene_.Eval("return Shop.controller:FindText('Title').text"), "Shop");
  // The lookup is case-sensitive. A failed one gives nil, which tostring turns into text that can
  // be compared.
  EXPECT_EQ(scene_.Eval("return tostring(Shop.controller:FindText('title'))"), "nil");
  EXPECT_EQ(scene_.Eval("return tostring(Shop.controller:FindImage('Close'))"), "nil");  // no images list
  EXPECT_EQ(scene_.Eval("return #Shop.controller.events"), "1");
  // Scripts may assign the list themselves, and lookups use it from then on. An entry is found by
  // the name of its game object.
  scene_.Lua("Shop.controller.images = { Shop.controller:FindEvent('Close').gameObject:GetComponent(Engine.UI.Image) }");
  EXPECT_EQ(scene_.Eval("return Shop.controller:FindImage('Close').gameObject.name"), "Close");
  // The test leaves the images list alone, so this checks that an entry whose object was destroyed
  // is passed over and the answer is nil.
  engine::Object::DestroyImmediate(panel_->transform()->Find("Close")->gameObject());
  EXPECT_EQ(scene_.Eval("return tostring(Shop.controller:FindImage('Close'))"), "nil");
  // visible can be read by scripts but not set; the assignment has to raise an error.
  EXPECT_NE(scene_.host().ErrorOf("Shop.controller.visible = true"), "");
}

// Labels of a panel with tokens, replaced through the scripts' string.Get.
struct TokenCase {
  const char* name;
  const char* text;
  const char* expected;
};

class TokenTest : public ::testing::TestWithParam<TokenCase> {};

TEST_P(TokenTest, TokensAreLookedUpThroughStringGet) {
  PanelScene scene;
  // The label sits below an inactive child, so replacing its text shows that the search for labels
  // covers hidden parts of the panel too.
  auto* panel = scene.Build(R"({"name": "Bag", "rect": )" + PanelScene::Rect(0, 0, 100, 100) + R"(,
      "components": [{"type": "UIController"}],
      "children": [{"name": "Hidden", "active": false, "rect": )" + PanelScene::Rect(0, 0, 10, 10) + R"(,
        "children": [{"name": "Label", "rect": )" + PanelScene::Rect(0, 0, 10, 10) +
                            R"(, "components": [{"type": "Text"}]}]}]})");
  auto* label = panel->transform()->Find("Hidden/Label")->gameObject()->GetComponent<engine::ui::Text>();
  label->set_text(GetParam().text);
  // The ids arrive as numbers, since the table has numeric keys. Id 7 yields a number instead of a
  // string and unknown ids yield nil, which covers the two kinds of unusable answer.
  scene.Lua("local names = { [12] = 'twelve', [1001] = 'Gold', [4294967295] = 'max' }\n"
            "function string.Get(id) if id == 7 then return 7 end return names[id] end");
  // The text must be set before this call, as Initialize does the replacing.
  panel->GetComponent<qz::UIController>()->Initialize();
  EXPECT_EQ(label->text(), GetParam().expected);
}

// A token is a run of digits between two at signs, and other text stays as it is. An id too large
// for 32 bits, like 99999999999, is removed as an unknown one is, while 4294967295 still fits.
// Leading zeros drop out, so 0012 finds 12. In "@@12@" the first pair encloses nothing, so the
// first sign stays and the second opens the token.
INSTANTIATE_TEST_SUITE_P(
    Labels, TokenTest,
    ::testing::Values(TokenCase{"One", "@12@", "twelve"}, TokenCase{"InText", "Gold: @1001@!", "Gold: Gold!"},
                      TokenCase{"Two", "@12@@1001@", "twelveGold"}, TokenCase{"Letters", "@abc@", "@abc@"},
                      TokenCase{"Unclosed", "@12", "@12"}, TokenCase{"Empty", "@@", "@@"},
                      TokenCase{"BeyondUInt32", "a@99999999999@b", "ab"}, TokenCase{"MaxUInt32", "@4294967295@", "max"},
                      TokenCase{"Unknown", "[@5@]", "[]"}, TokenCase{"NotText", "[@7@]", "[]"},
                      TokenCase{"LeadingZeros", "@0012@", "twelve"}, TokenCase{"AtBefore", "@@12@", "@twelve"}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(UIControllerInitializeTest, AnErrorInStringGetEndsInitializeBeforeTheScript) {
  PanelScene scene;
  scene.Build(R"({"name": "Bag", "rect": )" + PanelScene::Rect(0, 0, 100, 100) +
              R"(, "components": [{"type": "UIController"}, {"type": "Text", "text": "@1@"}]})");
  // The flag records whether Bag.Initialize ran. It must stay false, which shows that tokens are
  // replaced before the panel's script is called.
  scene.Lua("called = false Bag = { Initialize = function() called = true end }\n"
            "function string.Get() error('no strings') end");
  std::string error =
      scene.host().ErrorOf("Engine.GameObject.Find('Canvas/Bag'):GetComponent(UIController):Initialize('')");
  // Unlike an error in the panel's own script, this one reaches the caller of Initialize.
  EXPECT_NE(error.find("no strings"), std::string::npos) << error;
  EXPECT_EQ(scene.Eval("return tostring(called)"), "false");
}

TEST(UIControllerInitializeTest, AnErrorInThePanelScriptIsLoggedAndThePanelHidden) {
  PanelScene scene;
  auto* panel = scene.Build(R"({"name": "Bag", "rect": )" + PanelScene::Rect(0, 0, 100, 100) +
                            R"(, "components": [{"type": "UIController"}]})");
  scene.Lua("Bag = { Initialize = function() error('script broke') end }");
  testsupport::LogCapture log;
  // Called directly from C++, this returns normally although the script fails, and the hiding that
  // follows the script still takes place.
  panel->GetComponent<qz::UIController>()->Initialize();
  EXPECT_TRUE(log.Contains("script broke"));
  EXPECT_FALSE(panel->activeSelf());
}

TEST(UIControllerStyleTest, ChangeStyleSwapsOnlySpritesWithAnUnderscoreFoundInTheAtlas) {
  PanelScene scene;
  auto texture = engine::Texture2D::Create(8, 8);
  // Sprites are told apart by name here, so they can share one blank texture.
  auto sprite = [&](const std::string& name) {
    auto made = engine::Sprite::Create(texture, {0, 0, 8, 8});
    made->set_name(name);
    return made;
  };
  auto blueOk = sprite("Blue_btn_ok");
  // The outer key is the style and the inner one the full sprite name, style prefix included.
  qz::QZAtlasManager::spriteTable["Blue"]["Blue_btn_ok"] = blueOk;
  auto* panel = scene.Build(R"({"name": "Bag", "rect": )" + PanelScene::Rect(0, 0, 100, 100) + R"(,
      "components": [{"type": "UIController"}],
      "children": [{"name": "Ok", "rect": )" + PanelScene::Rect(0, 0, 10, 10) + R"(, "components": [{"type": "Image"}]},
                   {"name": "Plain", "rect": )" + PanelScene::Rect(0, 0, 10, 10) + R"(, "components": [{"type": "Image"}]},
                   {"name": "Missing", "active": false, "rect": )" + PanelScene::Rect(0, 0, 10, 10) +
                            R"(, "components": [{"type": "Image"}]}]})");
  auto image = [&](const char* name) { return panel->transform()->Find(name)->gameObject()->GetComponent<engine::ui::Image>(); };
  image("Ok")->set_sprite(sprite("Red_btn_ok"));
  image("Plain")->set_sprite(sprite("btnok"));
  image("Missing")->set_sprite(sprite("Red_btn_cancel"));
  // The part before the first underscore is exchanged for the style: "Red_btn_ok" becomes
  // "Blue_btn_ok", which is in the table. "btnok" has no such part. "Red_btn_cancel" would become
  // "Blue_btn_cancel", which is not there, so the image keeps its old sprite instead of going
  // blank.
  scene.Lua("Engine.GameObject.Find('Canvas/Bag'):GetComponent(UIController):ChangeStyle('Blue')");
  EXPECT_EQ(image("Ok")->sprite(), blueOk);
  EXPECT_EQ(image("Plain")->sprite()->name(), "btnok");
  EXPECT_EQ(image("Missing")->sprite()->name(), "Red_btn_cancel");
  // No fixture tidies up here, so the static table has to be emptied by hand, or later tests would
  // find the blue sprite.
  qz::QZAtlasManager::spriteTable.clear();
}

TEST(UIControllerToggleTest, SelectToggleSwitchesTheGroupOffAndSelectsTheToggle) {
  PanelScene scene;
  auto* panel = scene.Build(R"({"name": "Tabs", "rect": )" + PanelScene::Rect(0, 0, 300, 100) + R"(,
      "components": [{"type": "UIController", "toggles": ["A", "B"]}, {"type": "ToggleGroup", "toggles": ["A", "B"]}],
      "children": [{"name": "A", "rect": )" + PanelScene::Rect(0, 0, 100, 100) +
                            R"(, "components": [{"type": "Image"}, {"type": "Toggle", "isOn": true}]},
                   {"name": "B", "rect": )" + PanelScene::Rect(100, 0, 100, 100) +
                            R"(, "components": [{"type": "Image"}, {"type": "Toggle"}]}]})");
  scene.Step();
  scene.Lua("Engine.GameObject.Find('Canvas/Tabs'):GetComponent(UIController):SelectToggle('B')");
  auto toggle = [&](const char* name) { return panel->transform()->Find(name)->gameObject()->GetComponent<engine::ui::Toggle>(); };
  // A was on at the start, so its being off shows that the group was switched off.
  EXPECT_FALSE(toggle("A")->isOn());
  // B is not switched on either: selecting means becoming the event system's selected object, not
  // setting isOn.
  EXPECT_FALSE(toggle("B")->isOn());
  EXPECT_EQ(engine::ui::EventSystem::currentSelectedGameObject(), toggle("B")->gameObject());
}

TEST(UIControllerLayoutTest, RebuildLaysOutAtOnce) {
  PanelScene scene;
  auto* panel = scene.Build(R"({"name": "List", "rect": )" + PanelScene::Rect(0, 0, 100, 300) + R"(,
      "components": [{"type": "UIController"}, {"type": "VerticalLayoutGroup", "childControlHeight": false,
                      "childForceExpandHeight": false}],
      "children": [{"name": "One", "rect": )" + PanelScene::Rect(0, 0, 100, 50) + R"(},
                   {"name": "Two", "rect": )" + PanelScene::Rect(0, 0, 100, 50) + R"(}]})");
  // A normal frame lays out the list first, which gives the position to compare with.
  scene.Step();
  auto* two = panel->transform()->Find("Two")->gameObject()->rectTransform();
  float laidOut = two->anchoredPosition().y;
  // The group does not control child heights, so it takes this new height as it is. One grows from
  // 50 to 80, and Two below it has to move down by 30.
  panel->transform()->Find("One")->gameObject()->rectTransform()->set_sizeDelta({100, 80});
  // No frame is stepped between this call and the check, so the new position can only come from
  // the rebuild itself.
  scene.Lua("local list = Engine.GameObject.Find('Canvas/List')\n"
            "list:GetComponent(UIController):RebuilderRectTransfrom(list.transform)");
  EXPECT_FLOAT_EQ(two->anchoredPosition().y, laidOut - 30);
}

}  // namespace
