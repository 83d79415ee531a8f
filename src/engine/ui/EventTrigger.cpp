/*
 * Keeps host callbacks in a map by event kind and runs them on dispatch, each through
 * FrameLoop::Guarded and with the trigger itself as argument.
 */
#include "engine/ui/EventTrigger.h"

#include "engine/FrameLoop.h"

namespace engine::ui {

void EventTrigger::SetListener(EventTriggerType kind, HostCallback callback) {
  eventDelegates_[kind].push_back(std::move(callback));
}

void EventTrigger::ClearListener() { eventDelegates_.clear(); }

bool EventTrigger::HasHostListeners(EventTriggerType kind) const {
  auto it = eventDelegates_.find(kind);
  return it != eventDelegates_.end() && !it->second.empty();
}

void EventTrigger::CallHostListeners(EventTriggerType kind) {
  // Looked up with find, so dispatching a kind without listeners adds no empty list.
  auto it = eventDelegates_.find(kind);
  if (it == eventDelegates_.end()) return;
  auto callbacks = it->second;
  for (auto& callback : callbacks) FrameLoop::Guarded([&] { callback(*this); }, "event listener");
}

}  // namespace engine::ui
