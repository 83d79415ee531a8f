#pragma once

#include <memory>
#include <vector>

#include "engine/ui/EventHandlers.h"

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

  // Every active raycast-target graphic under the point, nearest first
  // (later in the scene's drawing order is nearer).
  static std::vector<RaycastResult> RaycastAll(Vector2 position);

  // A tap on target, as a player's finger would make it: pointer down, up and
  // click at the centre of its rectangle, each to the nearest handler in its
  // parent chain. Returns false when nothing handled the click.
  static bool Tap(GameObject* target);
};

}  // namespace engine::ui
