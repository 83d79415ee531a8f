/*
 * Feeds scripted pointer and key lines through the frame loop and compares the handler calls that
 * reach the scene's objects, mostly as one comma-joined string. Play shifts a script to the
 * current frame and steps until its last line has been delivered. Hover, selection and a held
 * button carry over from one Play to the next, so the expected strings depend on what was played
 * before. Clearing a recorder's list forgets its log but not that state.
 */
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Button.h"
#include "engine/ui/Mask.h"
#include "engine/ui/Text.h"
#include "engine/ui/InputTestScene.h"

namespace {

using namespace engine::ui;

// Records every event kind it receives, by name.
class Recorder : public engine::Behaviour,
                 public IPointerEnterHandler, public IPointerExitHandler, public IPointerDownHandler,
                 public IPointerUpHandler, public IPointerClickHandler, public IDragHandler, public IDropHandler,
                 public IScrollHandler, public IUpdateSelectedHandler, public ISelectHandler,
                 public IDeselectHandler, public IMoveHandler, public IInitializePotentialDragHandler,
                 public IBeginDragHandler, public IEndDragHandler, public ISubmitHandler, public ICancelHandler {
 public:
  std::vector<std::string> seen;
  // Off unless a test asks for it, so the joined strings hold no "update" entries while the object
  // is selected.
  bool recordUpdateSelected = false;
  void OnPointerEnter(const PointerData&) override { seen.push_back("enter"); }
  void OnPointerExit(const PointerData&) override { seen.push_back("exit"); }
  void OnPointerDown(const PointerData&) override {
    seen.push_back("down");
    // Selecting itself on a press is what puts "select" straight after "down" in the expected
    // strings. The name is recorded before this call, because the select handler runs inside it.
    // When the object is already selected, no second "select" follows.
    EventSystem::SetSelectedGameObject(gameObject());
  }
  void OnPointerUp(const PointerData&) override { seen.push_back("up"); }
  // The count is part of the name, so a double click reads "click1" and later "click2".
  void OnPointerClick(const PointerData& d) override { seen.push_back("click" + std::to_string(d->clickCount)); }
  void OnDrag(const PointerData&) override { seen.push_back("drag"); }
  void OnDrop(const PointerData&) override { seen.push_back("drop"); }
  void OnScroll(const PointerData& d) override { seen.push_back("scroll " + std::to_string(static_cast<int>(d->scrollDelta.y))); }
  void OnUpdateSelected(const BaseData&) override {
    if (recordUpdateSelected) seen.push_back("update");
  }
  void OnSelect(const BaseData&) override { seen.push_back("select"); }
  void OnDeselect(const BaseData&) override { seen.push_back("deselect"); }
  // The direction is written as its enum number; the left key comes out as "move 0".
  void OnMove(const AxisData& d) override { seen.push_back("move " + std::to_string(static_cast<int>(d->moveDir))); }
  void OnInitializePotentialDrag(const PointerData&) override { seen.push_back("init"); }
  void OnBeginDrag(const PointerData&) override { seen.push_back("begin"); }
  void OnEndDrag(const PointerData&) override { seen.push_back("end"); }
  void OnSubmit(const BaseData&) override { seen.push_back("submit"); }
  void OnCancel(const BaseData&) override { seen.push_back("cancel"); }
  std::string Joined() const {
    std::string out;
    for (const auto& s : seen) out += (out.empty() ? "" : ",") + s;
    return out;
  }
};

// Vetoes the left half of its rectangle.
class RightHalfOnly : public engine::Behaviour, public ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(engine::Vector2 point) const override {
    // Compares in canvas space, with a limit 60 units from the left edge whatever the width. On a
    // box 100 wide at x 0, a tap at x 50 is refused because 50 is less than 60.
    return point.x >= PlacementOf(*transform()).CanvasBounds().x + 60;
  }
};

class EventSystemTest : public uitest::InputTestScene {
 protected:
  // Looks for a press anywhere in the log, so the log must be cleared before the tap that is being
  // judged.
  static bool Pressed(const Recorder* recorder) {
    return std::find(recorder->seen.begin(), recorder->seen.end(), "down") != recorder->seen.end();
  }
};

TEST(ScriptedInputTest, ParsesLinesAndNamesTheLineOfAFault) {
  auto events = ScriptedInput::Parse(
      "{\"frame\": 3, \"type\": \"down\", \"x\": 10.5, \"y\": 20, \"button\": 1}\n\n"
      "{\"frame\": 4, \"type\": \"key\", \"key\": \"return\"}\n"
      "{\"frame\": 5, \"type\": \"text\", \"text\": \"中文\"}\n");
  // The blank line in the script makes no event: three filled lines give three events.
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].frame, 3);
  EXPECT_EQ(events[0].type, InputEvent::Type::Down);
  EXPECT_EQ(events[0].position, (engine::Vector2{10.5f, 20}));
  EXPECT_EQ(events[0].button, 1);
  EXPECT_EQ(events[1].key, "return");
  EXPECT_EQ(events[2].text, "中文");

  // Pairs a faulty line with words that its error message must contain.
  const std::pair<const char*, const char*> faults[] = {
      {"{\"frame\": 1, \"type\": \"jump\"}", "unknown event type"},
      {"{\"frame\": -1, \"type\": \"up\"}", "frame"},
      {"{\"frame\": 1.5, \"type\": \"up\"}", "frame"},
      {"{\"frame\": 1, \"type\": \"key\"}", "needs \"key\""},
      {"{\"frame\": 1, \"type\": \"down\", \"x\": \"left\"}", "\"x\" must be a number"},
      {"{\"frame\": 1, \"type\": \"down\", \"button\": 7}", "button"},
      {"not json", "not JSON"},
  };
  for (const auto& [line, words] : faults) {
    try {
      ScriptedInput::Parse(std::string("{\"frame\": 0, \"type\": \"move\"}\n") + line, "script");
      ADD_FAILURE() << line;
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find("script:2"), std::string::npos) << error.what();
      EXPECT_NE(std::string(error.what()).find(words), std::string::npos) << error.what();
    }
  }
}

TEST_F(EventSystemTest, PointerEventsInOrderWithTheDragThreshold) {
  auto* target = Box("target", 100, 100, 200, 100)->AddComponent<Recorder>();
  Play(R"({"frame": 1, "type": "move", "x": 150, "y": 150}
{"frame": 2, "type": "down", "x": 150, "y": 150}
{"frame": 3, "type": "move", "x": 155, "y": 150}
{"frame": 4, "type": "up", "x": 155, "y": 150})");
  // The pointer moves 5 pixels while pressed, too little to start a drag, so the release still
  // clicks.
  EXPECT_EQ(target->Joined(), "enter,down,select,init,up,click1") << "a move under the threshold is still a click";

  target->seen.clear();
  Play(R"({"frame": 1, "type": "down", "x": 150, "y": 150}
{"frame": 2, "type": "move", "x": 170, "y": 150}
{"frame": 3, "type": "move", "x": 190, "y": 150}
{"frame": 4, "type": "up", "x": 190, "y": 150}
{"frame": 5, "type": "move", "x": 500, "y": 500}
{"frame": 6, "type": "scroll", "x": 0, "y": 2})");
  // No "enter" or "select" this time, as the pointer and the selection are still on the target.
  // The move by 20 begins the drag and delivers the first "drag" at once, and the next move adds
  // the second. A drag takes the place of the click. The target gets the drop as well, since the
  // button is released over it, and "drop" comes before "end". The scroll is played after the
  // pointer has left, so it is not recorded.
  EXPECT_EQ(target->Joined(), "down,init,begin,drag,drag,up,drop,end,exit");
}

// Lines out of frame order (two scripts put together) each arrive in their
// own frame, not behind a later one; lines of one frame keep their order.
TEST_F(EventSystemTest, InputListedOutOfOrderArrivesInItsOwnFrame) {
  auto* late = Box("late", 0, 0, 100, 100)->AddComponent<Recorder>();
  auto* early = Box("early", 200, 0, 100, 100)->AddComponent<Recorder>();
  // The late tap takes frames 8 and 9 and is listed before the early one at frames 2 and 3.
  auto events = ScriptedInput::Parse(Tap(50, 50, 8) + Tap(250, 50, 2));
  const int base = engine::Time::frameCount();
  // Frames are shifted by hand instead of through Play, because the test has to stop halfway. At
  // base + 4 the early tap is over and the late one has not begun; base + 10 is past both.
  for (auto& event : events) event.frame += base;
  ScriptedInput::Feed(events);
  while (engine::Time::frameCount() < base + 4) loop_->Step();
  EXPECT_EQ(early->Joined(), "enter,down,select,init,up,click1") << "the early tap waited behind the late one";
  EXPECT_TRUE(late->seen.empty());
  while (engine::Time::frameCount() < base + 10) loop_->Step();
  EXPECT_EQ(late->Joined(), "enter,down,select,init,up,click1");
}

TEST_F(EventSystemTest, DoubleClickCountsAndKeysGoToTheSelection) {
  auto* target = Box("target", 0, 0, 100, 100)->AddComponent<Recorder>();
  Play(Tap(50, 50, 1) + Tap(50, 50, 3));
  // The second press finds the object hovered and selected already, so only "down", "init", "up"
  // and the click repeat.
  EXPECT_EQ(target->Joined(), "enter,down,select,init,up,click1,down,init,up,click2");
  target->seen.clear();
  Play(R"({"frame": 1, "type": "key", "key": "return"}
{"frame": 2, "type": "key", "key": "escape"}
{"frame": 3, "type": "key", "key": "left"}
{"frame": 4, "type": "scroll", "x": 0, "y": 3})");
  EXPECT_EQ(target->Joined(), "submit,cancel,move 0,scroll 3");
  target->seen.clear();
  // This box has an image to stop the ray but no handler that would select it. Pressing it
  // therefore moves the pointer off the target and leaves nothing selected.
  Box("elsewhere", 200, 0, 100, 100);
  Play(Tap(250, 50));
  EXPECT_EQ(target->Joined(), "exit,deselect");
  EXPECT_EQ(EventSystem::currentSelectedGameObject(), nullptr);
}

TEST_F(EventSystemTest, RaysStopAtTheNearestTargetAndRespectFiltersMasksAndSortOrder) {
  auto* below = Box("below", 0, 0, 100, 100)->AddComponent<Recorder>();
  auto* above = Box("above", 0, 0, 100, 100);
  auto* aboveRecorder = above->AddComponent<Recorder>();
  Play(Tap(50, 50));
  EXPECT_FALSE(Pressed(below));
  EXPECT_TRUE(Pressed(aboveRecorder));

  struct Case {
    const char* name;
    std::function<void()> arrange;
    bool aboveHit;
  };
  // In these cases the tap at (50, 50) must pass "above" and land on "below". Both masks are 40
  // wide, so x 50 falls outside them. The canvas case moves "below" to another canvas and the undo
  // step does not bring it back, so it has to stay last: a case after it would pass whatever it
  // arranged.
  const Case cases[] = {
      {"not a ray-cast target", [&] { above->GetComponent<Image>()->set_raycastTarget(false); }, false},
      {"a canvas group that does not block", [&] { above->AddComponent<CanvasGroup>()->set_blocksRaycasts(false); }, false},
      {"the component's own veto", [&] { above->AddComponent<RightHalfOnly>(); }, false},
      {"a rectangular mask around it", [&] {
         auto* clip = Add("clip", 0, 0, 40, 100);
         clip->AddComponent<RectMask2D>();
         above->transform()->SetParent(clip->transform());
       }, false},
      {"a stencil mask around it", [&] {
         auto* mask = Box("mask", 0, 0, 40, 100);
         mask->AddComponent<Mask>();
         mask->GetComponent<Image>()->set_raycastTarget(false);
         above->transform()->SetParent(mask->transform());
       }, false},
      {"a higher canvas of the two", [&] {
         auto front = engine::GameObject::Create("Front", nullptr, true);
         front->AddComponent<Canvas>()->set_sortOrder(5);
         canvas_->set_sortOrder(1);
         below->transform()->SetParent(front->transform());
       }, false},
  };
  for (const auto& c : cases) {
    // Puts back what the first case switched off, before the next arrangement is made.
    above->GetComponent<Image>()->set_raycastTarget(true);
    c.arrange();
    // One frame passes with the new arrangement before the tap. The logs are cleared after it, so
    // only this case's press can count.
    loop_->Step();
    below->seen.clear();
    aboveRecorder->seen.clear();
    Play(Tap(50, 50));
    EXPECT_EQ(Pressed(aboveRecorder), c.aboveHit) << c.name;
    EXPECT_EQ(Pressed(below), !c.aboveHit) << c.name;
    // Undo: back under the canvas, filters off.
    above->transform()->SetParent(canvasObject_->transform());
    // Removed at once, not at the end of a frame. A leftover group or veto would go on letting
    // taps through and hide a failure in the cases that follow.
    if (auto* group = above->GetComponent<CanvasGroup>()) engine::Object::DestroyImmediate(group);
    if (auto* veto = above->GetComponent<RightHalfOnly>()) engine::Object::DestroyImmediate(veto);
  }
}

// Selects another object whenever it is selected.
class Grabby : public engine::Behaviour, public ISelectHandler {
 public:
  engine::GameObject* other = nullptr;
  int selects = 0;
  void OnSelect(const BaseData&) override {
    ++selects;
    // Runs while the selection is still being made. Two of these pointing at each other would go
    // on selecting without end if the nested call were obeyed.
    EventSystem::SetSelectedGameObject(other);
  }
};

TEST_F(EventSystemTest, ASelectionFromInsideASelectHandlerIsIgnored) {
  auto* first = Box("first", 0, 0, 10, 10);
  auto* grabby = first->AddComponent<Grabby>();
  grabby->other = Box("second", 20, 0, 10, 10);
  grabby->other->AddComponent<Grabby>()->other = first;
  EventSystem::SetSelectedGameObject(first);
  EXPECT_EQ(EventSystem::currentSelectedGameObject(), first);
  // One call shows that the nested selection of the second object was dropped, not queued for
  // later.
  EXPECT_EQ(grabby->selects, 1);
}

TEST_F(EventSystemTest, AButtonClicksOnceAndTintsForItsState) {
  auto* object = Box("button", 100, 100, 100, 50);
  auto* button = object->AddComponent<Button>();
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  Play(Tap(150, 125));
  EXPECT_EQ(clicks, 1);
  Play(R"({"frame": 1, "type": "down", "x": 150, "y": 125}
{"frame": 2, "type": "up", "x": 500, "y": 500})");
  EXPECT_EQ(clicks, 1) << "released elsewhere: no click";

  // The press is left held when Play returns, so the pressed tint can be read before the release
  // is played.
  Play(R"({"frame": 1, "type": "down", "x": 150, "y": 125})");
  auto* image = object->GetComponent<Image>();
  // Tints are read from the vertex colour; the box's image is white, so the state's colour shows
  // unchanged.
  EXPECT_EQ(image->mesh().vertices[0].color, Graphic::ToColor32(button->colors.pressedColor));
  Play(R"({"frame": 1, "type": "up", "x": 150, "y": 125})");
  // The press selected the button, and that tint shows although the pointer is still over it. This
  // release is also a full click, which is why the count below is 2.
  EXPECT_EQ(image->mesh().vertices[0].color, Graphic::ToColor32(button->colors.selectedColor));
  button->set_interactable(false);
  loop_->Step();
  EXPECT_EQ(image->mesh().vertices[0].color, Graphic::ToColor32(button->colors.disabledColor));
  Play(Tap(150, 125));
  EXPECT_EQ(clicks, 2) << "a disabled button does not click";

  // A canvas group above that is not interactable disables the buttons below it.
  auto* group = Add("group", 300, 300, 100, 100);
  // At the group's corner (300, 300), so a tap at (350, 350) hits the middle of the button.
  auto* inGroup = Box("inner", 0, 0, 100, 100, group);
  auto* second = inGroup->AddComponent<Button>();
  int secondClicks = 0;
  second->AddClickListener([&] { ++secondClicks; });
  // The button lives one frame in its normal state, so it has to notice the group's change
  // afterwards instead of starting out disabled.
  loop_->Step();
  group->AddComponent<CanvasGroup>()->set_interactable(false);
  loop_->Step();
  EXPECT_EQ(inGroup->GetComponent<Image>()->mesh().vertices[0].color, Graphic::ToColor32(second->colors.disabledColor));
  Play(Tap(350, 350));
  EXPECT_EQ(secondClicks, 0);
  group->GetComponent<CanvasGroup>()->set_interactable(true);
  Play(Tap(350, 350));
  // Exactly one: the tap made while the group was off is not delivered late.
  EXPECT_EQ(secondClicks, 1);
}

}  // namespace
