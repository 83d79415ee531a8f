#pragma once

#include <algorithm>
#include <deque>
#include <memory>

#include "engine/ui/EventData.h"
#include "engine/ui/InputEvent.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

// Turns input events into UI events for one pointer and the keyboard:
// enter/exit as the pointer moves over objects; down, up and click (a click
// when the button goes up over the object that took the press and no drag
// began); initialise-potential-drag, begin-drag after the pointer moved
// pixelDragThreshold from where it went down, drag, drop on what lies under
// it and end-drag; scroll; a press deselects the selection unless it lands
// on it; keys go to the selected object's keyboard handler first, then
// return/enter submits, escape cancels and arrows move; typed text goes to
// the keyboard handler.
class InputModule {
 public:
  static InputModule& Instance();
  // Keeps the queue in frame order (events of one frame in the order given),
  // so that input listed out of order still arrives in its own frame.
  void Enqueue(const InputEvent& event) {
    auto later = std::upper_bound(queue_.begin(), queue_.end(), event.frame,
                                  [](int frame, const InputEvent& queued) { return frame < queued.frame; });
    queue_.insert(later, event);
  }
  void Process();
  void Reset();

 private:
  void Deliver(const InputEvent& event);
  void PointerDown(const InputEvent& event);
  void PointerUp(const InputEvent& event);
  void PointerMove(Vector2 position);
  void Scroll(Vector2 amount);
  void Key(const std::string& key);
  void UpdateHover(GameObject* hit);
  std::shared_ptr<PointerEventData> Pointer();
  GameObject* Hit(Vector2 position);

  std::deque<InputEvent> queue_;
  std::shared_ptr<PointerEventData> pointer_;
  std::weak_ptr<GameObject> press_, drag_, enter_;
  bool pressed_ = false;
};

}  // namespace engine::ui
