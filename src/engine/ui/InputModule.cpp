/*
 * Turns queued input events into calls on UI handlers. Process delivers the events that are due;
 * pointer events raycast for the object under the pointer, while keys and text go to the selected
 * object. One PointerEventData is shared by all pointer calls, and the pressed, dragged and
 * hovered objects are remembered weakly between events because handlers may destroy them. A press
 * records its targets, moves may turn it into a drag, and the release ends in a click or a drop.
 */
#include "engine/ui/InputModule.h"

#include <cmath>

#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/EventSystem.h"

namespace engine::ui {
namespace {

std::weak_ptr<GameObject> Weak(GameObject* object) {
  if (object == nullptr) return {};
  return std::static_pointer_cast<GameObject>(object->shared_from_this());
}

// An object can be marked destroyed while something still holds it, so a successful lock alone is
// not enough.
GameObject* Live(const std::weak_ptr<GameObject>& object) {
  auto locked = object.lock();
  return locked && !locked->destroyed() ? locked.get() : nullptr;
}

constexpr double kDoubleClickSeconds = 0.3;

// Fills the vector along with the direction; for other keys it returns None and leaves the vector
// as it was.
MoveDirection DirectionOf(const std::string& key, Vector2& vector) {
  if (key == "left") return vector = {-1, 0}, MoveDirection::Left;
  if (key == "right") return vector = {1, 0}, MoveDirection::Right;
  if (key == "up") return vector = {0, 1}, MoveDirection::Up;
  if (key == "down") return vector = {0, -1}, MoveDirection::Down;
  return MoveDirection::None;
}

}  // namespace

InputModule& InputModule::Instance() {
  static InputModule module;
  return module;
}

// Forgets pending events and all pointer state. The selection is kept by EventSystem and is not
// touched here.
void InputModule::Reset() {
  queue_.clear();
  pointer_.reset();
  press_.reset();
  drag_.reset();
  enter_.reset();
  pressed_ = false;
}

// Returns the same shared object each time, with its targets refreshed. Call it again after
// running handlers or changing press_ or drag_, since the raw pointers in it are only as current
// as the last call.
std::shared_ptr<PointerEventData> InputModule::Pointer() {
  if (!pointer_) pointer_ = std::make_shared<PointerEventData>();
  // Handlers may destroy objects: the data names only live ones.
  pointer_->pointerPress = Live(press_);
  pointer_->pointerDrag = Live(drag_);
  pointer_->pointerEnter = Live(enter_);
  return pointer_;
}

GameObject* InputModule::Hit(Vector2 position) {
  auto hits = EventSystem::RaycastAll(position);
  auto pointer = Pointer();
  pointer->pointerCurrentRaycast = hits.empty() ? RaycastResult{} : hits.front();
  return pointer->pointerCurrentRaycast.gameObject;
}

void InputModule::Process() {
  // Strictly first in, first out: an event for a later frame holds back those queued behind it.
  while (!queue_.empty() && queue_.front().frame <= Time::frameCount()) {
    // Taken off the queue before delivery, so a handler may change the queue.
    InputEvent event = std::move(queue_.front());
    queue_.pop_front();
    Deliver(event);
  }
  if (GameObject* selected = EventSystem::currentSelectedGameObject())
    EventSystem::Execute(selected, EventTriggerType::UpdateSelected, std::make_shared<BaseEventData>());
}

void InputModule::Deliver(const InputEvent& event) {
  switch (event.type) {
    case InputEvent::Type::Down: PointerDown(event); break;
    case InputEvent::Type::Up: PointerUp(event); break;
    case InputEvent::Type::Move: PointerMove(event.position); break;
    case InputEvent::Type::Scroll: Scroll(event.position); break;
    case InputEvent::Type::Key: Key(event.key); break;
    case InputEvent::Type::Text:
      if (GameObject* selected = EventSystem::currentSelectedGameObject())
        for (auto* handler : selected->GetComponents<IKeyboardInputHandler>()) handler->OnText(event.text);
      break;
  }
}

void InputModule::UpdateHover(GameObject* hit) {
  GameObject* target = EventSystem::GetEventHandler(hit, EventTriggerType::PointerEnter);
  // Without an enter handler the hit object itself is tracked. With one, moving between parts that
  // share the handler keeps the same target and causes no exit and enter.
  if (target == nullptr) target = hit;
  GameObject* previous = Live(enter_);
  if (target == previous) return;
  auto pointer = Pointer();
  if (previous) EventSystem::ExecuteHierarchy(previous, EventTriggerType::PointerExit, pointer);
  enter_ = Weak(target);
  pointer->pointerEnter = target;
  if (target) EventSystem::ExecuteHierarchy(target, EventTriggerType::PointerEnter, pointer);
}

void InputModule::PointerMove(Vector2 position) {
  auto pointer = Pointer();
  // The delta needs the old position, so it is taken before the position is overwritten.
  pointer->delta = position - pointer->position;
  pointer->position = position;
  GameObject* hit = Hit(position);
  UpdateHover(hit);
  if (!pressed_) return;
  GameObject* drag = Live(drag_);
  if (drag == nullptr) return;
  if (!pointer->dragging) {
    Vector2 moved = position - pointer->pressPosition;
    float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y);
    // The distance is measured from the press, not the last move: with a threshold of 10, a move
    // of (6, 8) has length 10 and starts the drag. Once dragging, it is not tested again.
    if (pointer->useDragThreshold && distance < static_cast<float>(EventSystem::pixelDragThreshold)) return;
    EventSystem::Execute(drag, EventTriggerType::BeginDrag, Pointer());
    pointer->dragging = true;
    GameObject* press = Live(press_);
    // When the drag belongs to another object, the pressed one gets its PointerUp now and is
    // forgotten, so the release sends it neither a second one nor a click.
    if (press && press != drag) {
      EventSystem::Execute(press, EventTriggerType::PointerUp, Pointer());
      press_.reset();
    }
    pointer->eligibleForClick = false;
  }
  // Presses and releases also pass through here, often without movement, and those send no Drag.
  // The target is looked up again because BeginDrag may have destroyed it.
  bool moving = !(pointer->delta == Vector2{});
  if (GameObject* still = Live(drag_); still && moving) EventSystem::Execute(still, EventTriggerType::Drag, Pointer());
}

void InputModule::PointerDown(const InputEvent& event) {
  // Updates the hover and the raycast at the press position first; the rest of the method relies
  // on that hit.
  PointerMove(event.position);
  auto pointer = Pointer();
  pointer->button = static_cast<InputButton>(event.button);
  pointer->pressPosition = event.position;
  pointer->delta = {};
  pointer->dragging = false;
  pointer->eligibleForClick = true;
  pointer->useDragThreshold = true;
  pointer->pointerPressRaycast = pointer->pointerCurrentRaycast;
  GameObject* hit = pointer->pointerCurrentRaycast.gameObject;

  // A press elsewhere than on the selection deselects it.
  GameObject* selectable = EventSystem::GetEventHandler(hit, EventTriggerType::Select);
  // Runs before PointerDown, so an input field losing the selection ends its editing before the
  // newly pressed object reacts.
  if (selectable != EventSystem::currentSelectedGameObject()) EventSystem::SetSelectedGameObject(nullptr, pointer);

  GameObject* press = EventSystem::ExecuteHierarchy(hit, EventTriggerType::PointerDown, pointer);
  if (press == nullptr) press = EventSystem::GetEventHandler(hit, EventTriggerType::PointerClick);
  double now = Time::unscaledTime();
  // Must compare with press_ before it is replaced. Time runs from the previous press: presses on
  // one object at 1.0, 1.2 and 1.6 seconds count 1, 2 and 1, as the last gap of 0.4 is too long.
  if (press != nullptr && press == Live(press_) && now - pointer->clickTime < kDoubleClickSeconds)
    ++pointer->clickCount;
  else
    pointer->clickCount = 1;
  pointer->clickTime = now;
  press_ = Weak(press);
  pressed_ = true;

  GameObject* drag = EventSystem::GetEventHandler(hit, EventTriggerType::Drag);
  drag_ = Weak(drag);
  if (drag) EventSystem::Execute(drag, EventTriggerType::InitializePotentialDrag, Pointer());
}

void InputModule::PointerUp(const InputEvent& event) {
  PointerMove(event.position);
  auto pointer = Pointer();
  pointer->button = static_cast<InputButton>(event.button);
  GameObject* hit = pointer->pointerCurrentRaycast.gameObject;
  GameObject* press = Live(press_);
  if (press) EventSystem::Execute(press, EventTriggerType::PointerUp, pointer);
  GameObject* clickTarget = EventSystem::GetEventHandler(hit, EventTriggerType::PointerClick);
  // A click needs the release over the same click handler as the press, with no drag begun in
  // between. Otherwise a drag is dropped on whatever lies under the pointer.
  if (press && press == clickTarget && pointer->eligibleForClick)
    EventSystem::Execute(press, EventTriggerType::PointerClick, Pointer());
  else if (pointer->dragging)
    EventSystem::ExecuteHierarchy(hit, EventTriggerType::Drop, Pointer());
  // EndDrag follows Drop, and drag_ is cleared only afterwards, so the Drop handler can still see
  // what was dragged.
  if (GameObject* drag = Live(drag_); drag && pointer->dragging)
    EventSystem::Execute(drag, EventTriggerType::EndDrag, Pointer());
  pointer->dragging = false;
  pointer->eligibleForClick = false;
  drag_.reset();
  pressed_ = false;
  // The press stays remembered for double clicks; the data no longer names it.
  pointer->pointerPress = nullptr;
}

void InputModule::Scroll(Vector2 amount) {
  auto pointer = Pointer();
  pointer->scrollDelta = amount;
  // A scroll event carries an amount, not a place, so the last known pointer position is used. The
  // amount is cleared afterwards so that later events do not carry it.
  GameObject* hit = Hit(pointer->position);
  EventSystem::ExecuteHierarchy(hit, EventTriggerType::Scroll, Pointer());
  pointer->scrollDelta = {};
}

void InputModule::Key(const std::string& key) {
  GameObject* selected = EventSystem::currentSelectedGameObject();
  if (selected == nullptr) return;
  bool used = false;
  // OnKey stands before the "or", so every handler gets the key even after one has used it.
  for (auto* handler : selected->GetComponents<IKeyboardInputHandler>()) used = handler->OnKey(key) || used;
  if (used) return;
  // An input field that ends editing on return reports the key as unused, so Submit still follows
  // here.
  if (key == "return" || key == "enter") {
    EventSystem::Execute(selected, EventTriggerType::Submit, std::make_shared<BaseEventData>());
  } else if (key == "escape") {
    EventSystem::Execute(selected, EventTriggerType::Cancel, std::make_shared<BaseEventData>());
  } else {
    auto axis = std::make_shared<AxisEventData>();
    axis->moveDir = DirectionOf(key, axis->moveVector);
    if (axis->moveDir != MoveDirection::None) EventSystem::Execute(selected, EventTriggerType::Move, axis);
  }
}

}  // namespace engine::ui
