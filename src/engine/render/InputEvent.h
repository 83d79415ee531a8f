#pragma once

#include <functional>
#include <string>

#include "engine/Math.h"

namespace engine::render {

// One input event of a window, in the same coordinates as UI meshes: pixels of
// the screen, origin at the bottom left.
struct InputEvent {
  enum class Kind {
    PointerDown,  // a mouse button or a finger went down
    PointerUp,
    PointerMove,
    Scroll,   // scroll wheel; delta holds the amount
    KeyDown,  // key holds the key's name ("Return", "Escape", "A", ...)
    KeyUp,
    Text,  // text typed, UTF-8
    Quit,  // the window was closed
  };
  Kind kind = Kind::PointerMove;
  Vector2 position;
  Vector2 delta;
  // The mouse button (0 left, 1 right, 2 middle), or for a finger 100 + its
  // index among the fingers down; -1 for a mouse move with no button.
  int pointerId = 0;
  std::string key;
  // Modifiers held with a key.
  bool shift = false;
  bool ctrl = false;
  std::string text;
};

// Where a window's events go; the UI layer plugs its event system in here.
using InputSink = std::function<void(const InputEvent&)>;

}  // namespace engine::render
