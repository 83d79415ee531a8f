#pragma once

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/Math.h"
#include "engine/ui/EventTrigger.h"
#include "lua/binding/LuaFunctionRef.h"
#include "lua/binding/LuaValue.h"
#include "ui/UIEventKind.h"

namespace qz {

class LuaManager;

// The common part of the UI event components: listener tables per event
// kind (host callbacks, then Lua functions), the click sound, the press scale
// and the pass-through to the widget underneath. It receives no events by
// itself; UIEvent and UIEventDrag do.
class UILuaEvent : public engine::ui::EventTrigger {
 public:
  static constexpr float pressScale = 1.1f;
  static constexpr float scaleDuration = 0.1f;

  // Engine time of the most recent dispatch by any event component.
  static inline float latestEventTime = 0;

  std::string clickAudioPath;
  bool clickScale = false;
  LuaValue parameter;
  std::shared_ptr<engine::ui::BaseEventData> eventData;
  engine::Vector3 defaultScale{1, 1, 1};

  // Appends a Lua listener unless the kind's list already holds it.
  void SetListener(UIEventKind kind, LuaFunctionRef function);
  using engine::ui::EventTrigger::SetListener;  // the host overload
  // Empties the host and Lua listener lists of every kind.
  void ClearListener() override;
  void SetPassEvent(UIEventKind kind) { passEvents_.insert(kind); }
  void ClearPassEvent() { passEvents_.clear(); }
  // Sets the colour of every graphic on this object and its active descendants.
  void SetColor(engine::Color color);
  // Asks the scripts' "AudioManager.PlayOnce" for the click sound.
  void PlayAudio();
  void StartScale();
  void EndScale();

  const std::set<UIEventKind>& passEvents() const { return passEvents_; }
  std::size_t LuaListenerCount(UIEventKind kind) const;

  void Start() override;

 protected:
  // The receiving step of every event: the kind's own first step, the event
  // data, then the dispatch.
  void Receive(UIEventKind kind, std::shared_ptr<engine::ui::BaseEventData> data);
  void CallEventDelegate(UIEventKind kind);

 private:
  void PassEvent(UIEventKind kind);
  void ScaleTo(engine::Vector3 target);

  std::map<UIEventKind, std::vector<LuaFunctionRef>> luaEventDelegates_;
  std::set<UIEventKind> passEvents_;
  std::weak_ptr<engine::Object> luaManager_;
};

}  // namespace qz
