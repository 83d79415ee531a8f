#pragma once

#include <cstdint>

#include "engine/Math.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

// The seventeen kinds of pointer, drag and selection events.
enum class EventTriggerType : std::uint8_t {
  PointerEnter = 0,
  PointerExit = 1,
  PointerDown = 2,
  PointerUp = 3,
  PointerClick = 4,
  Drag = 5,
  Drop = 6,
  Scroll = 7,
  UpdateSelected = 8,
  Select = 9,
  Deselect = 10,
  Move = 11,
  InitializePotentialDrag = 12,
  BeginDrag = 13,
  EndDrag = 14,
  Submit = 15,
  Cancel = 16,
};

// Data of an event without a pointer (selection, submit, cancel).
class BaseEventData {
 public:
  virtual ~BaseEventData() = default;
  bool used() const { return used_; }
  void Use() { used_ = true; }

 private:
  bool used_ = false;
};

enum class InputButton : std::uint8_t { Left = 0, Right = 1, Middle = 2 };

struct RaycastResult {
  GameObject* gameObject = nullptr;
  int depth = 0;  // larger is nearer the viewer
};

// Data of a pointer event. Positions are in the UI's world coordinates.
class PointerEventData : public BaseEventData {
 public:
  Vector2 position;
  Vector2 pressPosition;
  Vector2 delta;
  Vector2 scrollDelta;
  InputButton button = InputButton::Left;
  int clickCount = 0;
  RaycastResult pointerCurrentRaycast;  // what the ray hit first
  RaycastResult pointerPressRaycast;    // what it hit when the button went down
  GameObject* pointerPress = nullptr;   // the object that took the press
  GameObject* pointerEnter = nullptr;   // the object the pointer is over
  GameObject* pointerDrag = nullptr;    // the object that takes drag events
  bool dragging = false;
  bool eligibleForClick = false;
  bool useDragThreshold = true;
  double clickTime = 0;                 // unscaled time of the last click
};

enum class MoveDirection : std::uint8_t { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// Data of a navigation (Move) event.
class AxisEventData : public BaseEventData {
 public:
  Vector2 moveVector;
  MoveDirection moveDir = MoveDirection::None;
};

}  // namespace engine::ui
