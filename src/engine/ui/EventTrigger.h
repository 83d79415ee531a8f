#pragma once

#include <functional>
#include <map>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/EventData.h"

namespace engine::ui {

// Host-side listeners of an event component, keyed by event kind. The
// components that receive events derive from it and call CallHostListeners
// when they dispatch a kind; host code that hooks a button (the loading
// screen's confirm button) needs only this part.
class EventTrigger : public Behaviour {
 public:
  using HostCallback = std::function<void(EventTrigger&)>;

  // Appends the callback to the kind's list.
  void SetListener(EventTriggerType kind, HostCallback callback);
  // Empties every listener list; derived components clear their own too.
  virtual void ClearListener();
  bool HasHostListeners(EventTriggerType kind) const;

 protected:
  // Calls the kind's callbacks in order on a copy of the list, so a callback
  // that clears the listeners does not disturb the walk; a failing callback
  // is logged and the next one still runs.
  void CallHostListeners(EventTriggerType kind);

 private:
  std::map<EventTriggerType, std::vector<HostCallback>> eventDelegates_;
};

}  // namespace engine::ui
