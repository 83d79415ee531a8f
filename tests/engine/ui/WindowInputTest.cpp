/*
 * Checks how an event from the window layer becomes the event the UI reads. WindowEvent fills in a
 * window event, a test changes what matters to it, and WindowInput::Translate returns a UI event,
 * or an empty result when there is nothing to pass on. Key names run as a table of parameterized
 * cases, while pointers, scrolling, text and ignored kinds have plain tests.
 */
#include "engine/ui/WindowInput.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace {

using engine::ui::WindowInput;
using Kind = engine::render::InputEvent::Kind;
using Type = engine::ui::InputEvent::Type;

// Position and delta are set for every kind and differ, so a test can tell which of the two a
// translation used.
engine::render::InputEvent WindowEvent(Kind kind, std::string key = {}, bool shift = false, bool ctrl = false) {
  engine::render::InputEvent event;
  event.kind = kind;
  event.position = {12, 34};
  event.delta = {0, -2};
  event.key = std::move(key);
  event.shift = shift;
  event.ctrl = ctrl;
  return event;
}

struct KeyCase {
  std::string name;
  std::string sdlKey;
  bool shift;
  bool ctrl;
  std::string uiKey;  // empty: no key event
};

class WindowKeys : public ::testing::TestWithParam<KeyCase> {};

TEST_P(WindowKeys, TakeTheNamesTheUIKnows) {
  const KeyCase& c = GetParam();
  auto translated = WindowInput::Translate(WindowEvent(Kind::KeyDown, c.sdlKey, c.shift, c.ctrl));
  // The key is streamed only when the check fails, which is when translated holds a value to read.
  if (c.uiKey.empty()) {
    EXPECT_FALSE(translated) << translated->key;
    return;
  }
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Key);
  EXPECT_EQ(translated->key, c.uiKey);
  EXPECT_EQ(translated->frame, 0) << "delivered in the next UI pass";
}

// A modifier becomes a prefix for some keys and is dropped for others: Left with shift gives
// shift+left, but Up with shift gives up.
INSTANTIATE_TEST_SUITE_P(
    WindowInput, WindowKeys,
    ::testing::Values(KeyCase{"Return", "Return", false, false, "return"},
                      KeyCase{"KeypadEnter", "Keypad Enter", false, false, "enter"},
                      KeyCase{"Escape", "Escape", false, false, "escape"},
                      KeyCase{"Backspace", "Backspace", false, false, "backspace"},
                      KeyCase{"ShiftLeftSelects", "Left", true, false, "shift+left"},
                      KeyCase{"ShiftEndSelects", "End", true, false, "shift+end"},
                      KeyCase{"ShiftUpIsUp", "Up", true, false, "up"},
                      KeyCase{"CtrlA", "A", false, true, "ctrl+a"},
                      KeyCase{"ACharacterIsTypedByItsTextEvent", "A", false, false, ""},
                      KeyCase{"AnUnknownKey", "F5", false, false, ""}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return testsupport::CaseName(info.param.name); });

TEST(WindowInput, PointerEventsKeepTheirPositionAndButton) {
  auto down = WindowEvent(Kind::PointerDown);
  down.pointerId = 1;
  auto translated = WindowInput::Translate(down);
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Down);
  EXPECT_EQ(translated->position, (engine::Vector2{12, 34}));
  EXPECT_EQ(translated->button, 1);

  auto finger = WindowEvent(Kind::PointerUp);
  // The id decides the button: 1 passes through as button 1, while 103 is a finger and must not
  // come out as button 103.
  finger.pointerId = 103;
  translated = WindowInput::Translate(finger);
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Up);
  EXPECT_EQ(translated->button, 0) << "a finger presses as the left button";

  translated = WindowInput::Translate(WindowEvent(Kind::PointerMove));
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Move);

  // A scroll puts the delta (0, -2) into the UI event's position, in place of the pointer's (12,
  // 34).
  translated = WindowInput::Translate(WindowEvent(Kind::Scroll));
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Scroll);
  EXPECT_EQ(translated->position, (engine::Vector2{0, -2})) << "a scroll's amount";
}

TEST(WindowInput, TextGoesOnAndReleasesAndQuitMakeNoEvent) {
  auto text = WindowEvent(Kind::Text);
  text.text = "你好";
  auto translated = WindowInput::Translate(text);
  ASSERT_TRUE(translated);
  EXPECT_EQ(translated->type, Type::Text);
  EXPECT_EQ(translated->text, "你好");
  // Return is translated when pressed, so the empty result here is due to the release and not to
  // an unknown key.
  EXPECT_FALSE(WindowInput::Translate(WindowEvent(Kind::KeyUp, "Return")));
  EXPECT_FALSE(WindowInput::Translate(WindowEvent(Kind::Quit)));
}

}  // namespace
