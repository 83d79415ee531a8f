#pragma once

#include <optional>

#include "engine/render/InputEvent.h"
#include "engine/ui/InputEvent.h"

namespace engine::ui {

// A window's events as the UI's input events: the event system's sink for
// engine::render::Display. Pointer buttons and fingers press (every finger
// as the left button), moves and the wheel go where the pointer is, keys keep
// the names the UI knows ("return", "shift+left", "ctrl+a", ...). A key that
// types a character makes no key event of its own, since the text event after
// it carries the character; key releases, unknown keys and the window's close
// make none either.
class WindowInput {
 public:
  static std::optional<InputEvent> Translate(const render::InputEvent& event);
  // Translates and queues for the next UI pass (EventSystem::Feed).
  static void Feed(const render::InputEvent& event);
};

}  // namespace engine::ui
