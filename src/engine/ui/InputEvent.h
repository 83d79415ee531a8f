#pragma once

#include <string>

#include "engine/Math.h"

namespace engine::ui {

// One input event from a window or a scripted input file. Positions are
// screen pixels with the origin at the bottom left. For Scroll, position is
// the scroll amount (x horizontal, y vertical; positive is up), delivered
// where the pointer is. Key names: "return" (or "enter"), "escape", "tab",
// "backspace", "delete", "left", "right", "up", "down", "home", "end", or a
// single character. Text is UTF-8 typed text.
struct InputEvent {
  enum class Type { Down, Up, Move, Scroll, Key, Text };
  int frame = 0;  // delivered in the first frame whose frame count reaches it
  Type type = Type::Move;
  Vector2 position;
  int button = 0;  // 0 left, 1 right, 2 middle
  std::string key;
  std::string text;
};

// A component that takes keys and typed text while its object is selected
// (input fields). OnKey returns true when it used the key, which then makes
// no Submit, Cancel or Move.
struct IKeyboardInputHandler {
  virtual ~IKeyboardInputHandler() = default;
  virtual bool OnKey(const std::string& key) = 0;
  virtual void OnText(const std::string& text) = 0;
};

}  // namespace engine::ui
