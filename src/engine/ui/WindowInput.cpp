/*
 * Turns a window event into at most one UI input event and queues it with EventSystem. Feed hands
 * the event to Translate, which picks the UI type by the event's kind and gets key names from
 * KeyName; an empty result means that nothing is queued. Nothing is kept between calls, so each
 * event is translated from its own fields alone.
 */
#include "engine/ui/WindowInput.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string_view>

#include "engine/ui/EventSystem.h"

namespace engine::ui {
namespace {

using WindowEvent = render::InputEvent;

// SDL key names and the UI's names for them.
constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kKeyNames{{
    {"Return", "return"},
    {"Keypad Enter", "enter"},
    {"Escape", "escape"},
    {"Tab", "tab"},
    {"Backspace", "backspace"},
    {"Delete", "delete"},
    {"Left", "left"},
    {"Right", "right"},
    {"Up", "up"},
    {"Down", "down"},
    {"Home", "home"},
    {"End", "end"},
}};

// Keys that the UI also knows with shift held: they extend a selection.
bool ShiftExtends(std::string_view name) {
  return name == "left" || name == "right" || name == "home" || name == "end";
}

// The table is searched first, so ctrl is ignored for named keys: ctrl with Left gives "left",
// while shift with Left gives "shift+left".
std::optional<std::string> KeyName(const WindowEvent& event) {
  auto named = std::find_if(kKeyNames.begin(), kKeyNames.end(), [&](const auto& pair) { return pair.first == event.key; });
  if (named != kKeyNames.end()) {
    std::string name(named->second);
    return event.shift && ShiftExtends(name) ? "shift+" + name : name;
  }
  // A character key: with ctrl a command ("ctrl+a"), else the text event types it.
  if (event.key.size() == 1 && event.ctrl)
    return "ctrl+" + std::string(1, static_cast<char>(std::tolower(static_cast<unsigned char>(event.key[0]))));
  // "a" without ctrl and "F5" both end here.
  return std::nullopt;
}

// Pointer ids 0 to 2 pass as button numbers; others, such as 5 or -1, become 0, the left button.
int ButtonOf(int pointerId) { return pointerId >= 0 && pointerId <= 2 ? pointerId : 0; }

}  // namespace

std::optional<InputEvent> WindowInput::Translate(const WindowEvent& event) {
  InputEvent out;
  out.frame = 0;  // the next UI pass
  out.position = event.position;
  switch (event.kind) {
    case WindowEvent::Kind::PointerDown:
    case WindowEvent::Kind::PointerUp:
      out.type = event.kind == WindowEvent::Kind::PointerDown ? InputEvent::Type::Down : InputEvent::Type::Up;
      out.button = ButtonOf(event.pointerId);
      return out;
    case WindowEvent::Kind::PointerMove: out.type = InputEvent::Type::Move; return out;
    case WindowEvent::Kind::Scroll:
      out.type = InputEvent::Type::Scroll;
      // Replaces the pointer position set above: a scroll event carries the wheel's delta in this
      // field.
      out.position = event.delta;
      return out;
    case WindowEvent::Kind::KeyDown: {
      auto name = KeyName(event);
      if (!name) return std::nullopt;
      out.type = InputEvent::Type::Key;
      out.key = std::move(*name);
      return out;
    }
    case WindowEvent::Kind::Text:
      if (event.text.empty()) return std::nullopt;
      out.type = InputEvent::Type::Text;
      out.text = event.text;
      return out;
    case WindowEvent::Kind::KeyUp:
    case WindowEvent::Kind::Quit: return std::nullopt;
  }
  // Reached only by a kind outside the enumerators listed above.
  return std::nullopt;
}

void WindowInput::Feed(const WindowEvent& event) {
  if (auto translated = Translate(event)) EventSystem::Feed(*translated);
}

}  // namespace engine::ui
