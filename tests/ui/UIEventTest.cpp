/*
 * Exercises UI events and sliders directly from C++, with a real Lua manager receiving the script
 * callbacks. The fixture installs the bindings, starts the manager and defines recording
 * functions; tests then create buttons, step the loop once so the components start, and raise
 * events through EventSystem or the handler methods. Script calls and the stubbed sound share one
 * Lua list, which makes their relative order visible. The last test needs no Lua and checks the
 * engine slider alone.
 */
#include <gtest/gtest.h>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/framework/Facade.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Image.h"
#include "lua/LuaBindings.h"
#include "lua/LuaManager.h"
#include "lua/binding/Binding.h"
#include "support/TestSupport.h"
#include "ui/UIBindings.h"
#include "ui/UIEvent.h"
#include "ui/UISlider.h"

namespace {

using engine::GameObject;
using engine::ui::EventSystem;
using qz::UIEvent;
using qz::UIEventKind;

// A scene on a simulated clock with the framework's Lua manager, whose
// scripts record calls in the global list "calls".
class UIEventTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The facade is a singleton, so managers left by an earlier test are dropped before a new one
    // is added.
    engine::Facade::Instance().Reset();
    // The installer has to be in place before the manager is initialized, so that the scripts
    // below find the bound types.
    qz::LuaManager::SetBindingInstaller([](qz::BindingRegistry& registry) {
      qz::RegisterEngineBindings(registry);
      qz::RegisterUILuaEventBindings(registry);
      qz::RegisterUISliderBindings(registry);
    });
    lua_ = engine::Facade::Instance().AddManager<qz::LuaManager>("LuaManager");
    lua_->Initialize();
    // first and second are globals holding one closure each. Passing the same global twice
    // therefore hands over the same function, which the duplicate checks depend on.
    Lua(R"(calls = {}
           function record(name) return function(sender) calls[#calls + 1] = name end end
           AudioManager = { PlayOnce = function(path, kind) calls[#calls + 1] = "sound " .. path .. " " .. kind end }
           first, second = record("first"), record("second"))");
  }
  // The installer is static and would otherwise carry over into later tests.
  void TearDown() override { qz::LuaManager::SetBindingInstaller(nullptr); }

  void Lua(const std::string& code) { lua_->luaState()->DoString(code, "test"); }
  // The lookup result is dereferenced at once, so the name must belong to a function that a script
  // has already defined.
  qz::LuaFunctionRef Function(const std::string& name) { return *lua_->GetFunction(name); }
  std::string Calls() {
    // Joins the list inside Lua. An empty list and a failed call both give an empty string, so
    // tests compare against text they expect to be there.
    auto result = lua_->luaState()->CallFunction("table.concat", LuaGlobal("calls"), std::string(","));
    return result && !result->empty() ? result->front().ToString() : "";
  }
  // PushDotted leaves the value on top of the Lua stack. It is read at index -1 before the pop,
  // and the pop keeps the stack balanced.
  qz::LuaValue LuaGlobal(const std::string& name) {
    lua_->luaState()->PushDotted(name);
    auto value = qz::LuaValue::FromStack(lua_->luaState()->life(), lua_->luaState()->L(), -1);
    lua_pop(lua_->luaState()->L(), 1);
    return value;
  }
  // A UI object of size 100 x 100 at (x, y) with an image and a UIEvent.
  UIEvent* Button(const std::string& name, float x, float y, engine::Transform* parent = nullptr) {
    auto object = GameObject::Create(name, parent, true);
    object->rectTransform()->set_anchoredPosition({x, y});
    object->AddComponent<engine::ui::Image>();
    return object->AddComponent<UIEvent>();
  }

  engine::FrameLoop loop_;
  qz::LuaManager* lua_ = nullptr;
};

TEST_F(UIEventTest, ClickPlaysTheSoundThenCallsEachLuaListenerOnce) {
  UIEvent* button = Button("Button", 0, 0);
  button->clickAudioPath = "Sound/Click";
  loop_.Step();  // Start: the event finds the Lua manager
  // The same function is given twice for PointerClick and once for PointerDown. Duplicates are
  // dropped per kind, so it still runs for both kinds.
  button->SetListener(UIEventKind::PointerClick, Function("first"));
  button->SetListener(UIEventKind::PointerClick, Function("first"));
  button->SetListener(UIEventKind::PointerDown, Function("first"));
  button->SetListener(UIEventKind::PointerClick, Function("second"));
  ASSERT_TRUE(EventSystem::Tap(button->gameObject()));
  // The leading "first" comes from the press. The click then plays the sound and calls first and
  // second once each.
  EXPECT_EQ(Calls(), "first,sound Sound/Click 0,first,second");
  EXPECT_NE(button->eventData, nullptr);
}

TEST_F(UIEventTest, HostListenersRunFirstAndFailuresDoNotStopTheOthers) {
  UIEvent* button = Button("Button", 0, 0);
  loop_.Step();
  // A failing listener is placed ahead of a working one on both the host and the Lua side, so the
  // test fails if an error ends either loop early.
  Lua("function broken() error('listener broke') end");
  std::vector<std::string> host;
  button->SetListener(UIEventKind::Submit, [&](engine::ui::EventTrigger&) { throw std::runtime_error("host broke"); });
  button->SetListener(UIEventKind::Submit, [&](engine::ui::EventTrigger&) { host.push_back("host"); });
  button->SetListener(UIEventKind::Submit, Function("broken"));
  button->SetListener(UIEventKind::Submit, Function("second"));
  // Capturing starts before the dispatch because the errors surface only in the log; OnEndEdit
  // itself does not throw.
  testsupport::LogCapture log;
  button->OnEndEdit();
  EXPECT_EQ(host, std::vector<std::string>{"host"});
  EXPECT_EQ(Calls(), "second");
  EXPECT_EQ(button->eventData, nullptr);  // end of editing carries no event data
  EXPECT_TRUE(log.Contains("host broke"));
  EXPECT_TRUE(log.Contains("listener broke"));
}

TEST_F(UIEventTest, ClearingDuringADispatchFinishesThatDispatch) {
  UIEvent* button = Button("Button", 0, 0);
  loop_.Step();
  // clearer empties the listener list while that list is being dispatched. "first" still runs in
  // that round, and the second tap finds nobody, so it appears once in total.
  Lua("function clearer(sender) sender:ClearListener() end");
  button->SetListener(UIEventKind::PointerClick, Function("clearer"));
  button->SetListener(UIEventKind::PointerClick, Function("first"));
  button->SetPassEvent(UIEventKind::PointerClick);
  EventSystem::Tap(button->gameObject());
  EventSystem::Tap(button->gameObject());
  EXPECT_EQ(Calls(), "first");
  EXPECT_EQ(button->LuaListenerCount(UIEventKind::PointerClick), 0u);
  EXPECT_EQ(button->passEvents().size(), 1u);  // the pass-through set stays
}

TEST_F(UIEventTest, PassedClickReachesTheFirstOtherObjectUnderThePointer) {
  UIEvent* below = Button("Below", 0, 0);
  // The 10 unit offset leaves the two 100 x 100 objects overlapping over 90 x 90.
  UIEvent* overlay = Button("Overlay", 10, 10);  // drawn later: nearer the viewer
  loop_.Step();
  below->SetListener(UIEventKind::PointerClick, Function("second"));
  overlay->SetListener(UIEventKind::PointerClick, Function("first"));
  EventSystem::Tap(overlay->gameObject());
  EXPECT_EQ(Calls(), "first");
  overlay->SetPassEvent(UIEventKind::PointerClick);
  EventSystem::Tap(overlay->gameObject());
  // The first entry is from the tap before pass-through was set; the second tap adds the overlay's
  // call and then the one beneath.
  EXPECT_EQ(Calls(), "first,first,second");
}

TEST_F(UIEventTest, EveryDispatchStampsTheTimeAndDragKindsAreNotReceived) {
  UIEvent* button = Button("Button", 0, 0);
  // Ten frames move the clock off zero, so the stamp can be told from the reset value.
  for (int frame = 0; frame < 10; ++frame) loop_.Step();
  // The stamp is static and shared by all events, so it is cleared to rule out a value left by an
  // earlier dispatch. Even a null event must set it.
  qz::UILuaEvent::latestEventTime = 0;
  button->OnCancel(nullptr);
  EXPECT_FLOAT_EQ(qz::UILuaEvent::latestEventTime, static_cast<float>(engine::Time::time()));
  EXPECT_GT(qz::UILuaEvent::latestEventTime, 0);
  EXPECT_FALSE(EventSystem::CanHandle(button->gameObject(), UIEventKind::Drag));
  EXPECT_FALSE(EventSystem::CanHandle(button->gameObject(), UIEventKind::BeginDrag));
  EXPECT_TRUE(EventSystem::CanHandle(button->gameObject(), UIEventKind::Drop));
}

TEST_F(UIEventTest, PressScalesUpAndReleaseScalesBack) {
  UIEvent* button = Button("Button", 0, 0);
  // The scale is set before the first step, because the component takes its default from the
  // transform when it starts. The press then aims at 2 x 1.1 = 2.2, not at a fixed 1.1.
  button->transform()->set_localScale({2, 2, 2});
  button->clickScale = true;
  loop_.Step();
  EXPECT_EQ(button->defaultScale, (engine::Vector3{2, 2, 2}));
  auto pointer = std::make_shared<engine::ui::PointerEventData>();
  button->OnPointerDown(pointer);
  for (int frame = 0; frame < 5; ++frame) loop_.Step();  // 0.1 s and a little more
  EXPECT_FLOAT_EQ(button->transform()->localScale().x, 2.2f);
  button->OnPointerUp(pointer);
  for (int frame = 0; frame < 5; ++frame) loop_.Step();
  EXPECT_FLOAT_EQ(button->transform()->localScale().x, 2.0f);
}

TEST_F(UIEventTest, SliderCallsItsListenersWithItselfOnEveryChange) {
  auto object = GameObject::Create("Slider", nullptr, true);
  auto* slider = object->AddComponent<qz::UISlider>();
  loop_.Step();
  Lua("function onValue(s) calls[#calls + 1] = string.format('%.2f', s.value) end");
  // Adding the same function again does not double the calls: each change shows up once in the
  // result.
  slider->AddListener(Function("onValue"));
  slider->AddListener(Function("onValue"));
  slider->set_value(0.25f);
  slider->set_value(0.25f);  // unchanged: no call
  slider->set_value(2.0f);   // clamped to 1
  EXPECT_EQ(Calls(), "0.25,1.00");
}

TEST(SliderTest, ClampsRoundsAndNotifiesOnlyOnChange) {
  engine::FrameLoop loop;
  auto object = GameObject::Create("Slider");
  auto* slider = object->AddComponent<engine::ui::Slider>();
  std::vector<float> seen;
  slider->AddValueChangedListener([&](float value) { seen.push_back(value); });
  slider->set_value(-1);  // already at the minimum
  slider->set_value(0.5f);
  slider->SetRange(0, 10);
  // Rounding takes effect at once: the current 0.5 becomes 1 and listeners hear of it. Widening
  // the range just before changed nothing, as 0.5 still fitted.
  slider->set_wholeNumbers(true);
  slider->set_value(3.6f);
  // The silent set moves the value to 7 without a fourth entry in seen; 7 on the range 0 to 10
  // normalizes to 0.7.
  slider->SetValueWithoutNotify(7);
  EXPECT_EQ(seen, (std::vector<float>{0.5f, 1.0f, 4.0f}));
  EXPECT_FLOAT_EQ(slider->normalizedValue(), 0.7f);
}

}  // namespace
