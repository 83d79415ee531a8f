#pragma once

#include <memory>
#include <vector>

#include "engine/ui/EventHandlers.h"
#include "engine/ui/InputEvent.h"

namespace engine {
class GameObject;
}

namespace engine::ui {

// Delivers pointer and selection events to the components of scene objects
// and casts pointer rays against the UI.
class EventSystem {
 public:
  // Delivers the event to every active component of target that handles the
  // kind; true when at least one did. The data must fit the kind (pointer
  // data for pointer kinds, axis data for Move); other data is not delivered.
  static bool Execute(GameObject* target, EventTriggerType kind, const std::shared_ptr<BaseEventData>& data);
  // Delivers to the nearest object from target up through its parents that
  // handles the kind; returns that object or nullptr.
  static GameObject* ExecuteHierarchy(GameObject* target, EventTriggerType kind,
                                      const std::shared_ptr<BaseEventData>& data);
  static bool CanHandle(const GameObject* target, EventTriggerType kind);

  // The nearest object from target up through its parents that handles the
  // kind, or nullptr.
  static GameObject* GetEventHandler(GameObject* target, EventTriggerType kind);

  // Every active ray-cast-target graphic under the screen point, nearest
  // first: canvases of higher sortOrder first, then later in drawing order.
  // A graphic counts only where its rectangle holds the point and no
  // ray-cast filter on it or above it (canvas groups, masks, a widget's own
  // IsRaycastLocationValid) vetoes it.
  static std::vector<RaycastResult> RaycastAll(Vector2 position);

  // The selected object: it receives UpdateSelected every frame, and Submit,
  // Cancel and Move from keys. Selecting sends Deselect to the old one and
  // Select to the new one; a selection made from inside those is ignored.
  static GameObject* currentSelectedGameObject();
  static void SetSelectedGameObject(GameObject* selected, const std::shared_ptr<BaseEventData>& data = nullptr);
  // Pixels a pressed pointer must move before a drag begins.
  static inline int pixelDragThreshold = 10;

  // Queues an input event from a window or a script; it is delivered in the
  // UI pass of the frame it names (at once when that frame has passed).
  static void Feed(const InputEvent& event);
  // Delivers the queued events that are due (called once per frame).
  static void ProcessInput();
  // Forgets queued input, pointer state and the selection.
  static void ResetInput();

  // A tap on target, as a player's finger would make it: pointer down, up and
  // click at the centre of its rectangle, each to the nearest handler in its
  // parent chain. Returns false when nothing handled the click.
  static bool Tap(GameObject* target);
};

}  // namespace engine::ui
