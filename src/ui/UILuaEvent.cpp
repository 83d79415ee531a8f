/*
 * Takes a UI event from receipt to its listeners. Receive starts the sound or scaling, stores the
 * data and calls CallEventDelegate, which stamps the time, runs the host listeners, then the Lua
 * functions, and last hands marked kinds to an object underneath. A Lua listener that throws is
 * logged and the next one still runs. Start supplies the resting scale and the script manager that
 * scaling and sound rely on.
 */
#include "ui/UILuaEvent.h"

#include <algorithm>

#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/tween/TweenShortcuts.h"
#include "engine/framework/Facade.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaManager.h"

namespace qz {
namespace {

// Inactive children are skipped with their whole subtree, but the object passed in first is
// coloured even when it is inactive itself.
void SetColorBelow(engine::GameObject& object, engine::Color color) {
  for (auto* graphic : object.GetComponents<engine::ui::Graphic>()) graphic->set_color(color);
  auto children = object.transform()->children();
  for (auto& child : children)
    if (child->activeInHierarchy()) SetColorBelow(*child, color);
}

// Objects that a pass-through is delivering to right now: a chain of
// pass-throughs never hands the event back to one of them.
std::vector<const engine::GameObject*>& PassingThrough() {
  static std::vector<const engine::GameObject*> objects;
  return objects;
}

bool IsPassingThrough(const engine::GameObject* object) {
  const auto& objects = PassingThrough();
  return std::find(objects.begin(), objects.end(), object) != objects.end();
}

}  // namespace

void UILuaEvent::SetListener(UIEventKind kind, LuaFunctionRef function) {
  auto& list = luaEventDelegates_[kind];
  if (std::find(list.begin(), list.end(), function) == list.end()) list.push_back(std::move(function));
}

void UILuaEvent::ClearListener() {
  EventTrigger::ClearListener();
  luaEventDelegates_.clear();
}

std::size_t UILuaEvent::LuaListenerCount(UIEventKind kind) const {
  auto it = luaEventDelegates_.find(kind);
  return it == luaEventDelegates_.end() ? 0 : it->second.size();
}

void UILuaEvent::SetColor(engine::Color color) {
  if (engine::GameObject* object = gameObject()) SetColorBelow(*object, color);
}

void UILuaEvent::Start() {
  defaultScale = transform()->localScale();
  if (auto* manager = engine::Facade::Instance().FindManager("LuaManager"))
    luaManager_ = manager->weak_from_this();
}

void UILuaEvent::PlayAudio() {
  if (clickAudioPath.empty()) return;
  // The manager is held weakly and locked for each call. If Start has not run, none was found or
  // it is gone, the click stays silent.
  auto owner = luaManager_.lock();
  auto* manager = dynamic_cast<LuaManager*>(owner.get());
  if (manager == nullptr || manager->destroyed()) return;
  try {
    manager->CallFunction("AudioManager.PlayOnce", clickAudioPath, 0);
  } catch (const std::exception& failure) {
    engine::Debug::LogError("UILuaEvent " + gameObject()->name() + ": AudioManager.PlayOnce failed: " + failure.what());
  }
}

void UILuaEvent::StartScale() {
  // The target comes from the stored resting scale, not the current one, so repeated presses do
  // not add up: a resting scale of 2 gives 2.2 each time.
  if (clickScale) ScaleTo(defaultScale * pressScale);
}

void UILuaEvent::EndScale() {
  if (clickScale) ScaleTo(defaultScale);
}

void UILuaEvent::ScaleTo(engine::Vector3 target) {
  // A new press starts a new tween; the engine's defaults decide about the last one.
  engine::tween::DOScale(*transform(), target, scaleDuration);
}

void UILuaEvent::Receive(UIEventKind kind, std::shared_ptr<engine::ui::BaseEventData> data) {
  if (kind == UIEventKind::PointerClick) PlayAudio();
  if (kind == UIEventKind::PointerDown) StartScale();
  if (kind == UIEventKind::PointerUp) EndScale();
  // Stored before the dispatch because Lua listeners are called with this component alone and read
  // the data from it; PassEvent needs it too.
  eventData = std::move(data);
  CallEventDelegate(kind);
}

void UILuaEvent::CallEventDelegate(UIEventKind kind) {
  latestEventTime = static_cast<float>(engine::Time::time());
  CallHostListeners(kind);
  if (auto it = luaEventDelegates_.find(kind); it != luaEventDelegates_.end()) {
    auto functions = it->second;  // ClearListener during the walk leaves this intact
    for (const auto& function : functions) {
      try {
        function.Call(this);
      } catch (const std::exception& failure) {
        engine::Debug::LogError("UILuaEvent " + gameObject()->name() + ": listener failed: " + failure.what());
      }
    }
  }
  // Checked after the listeners have run, so a listener can still switch the pass-through on or
  // off for the current event.
  if (passEvents_.count(kind)) PassEvent(kind);
}

void UILuaEvent::PassEvent(UIEventKind kind) {
  // Events without pointer data, such as those raised by hand with null, have no position to
  // raycast from and end here.
  auto pointer = std::dynamic_pointer_cast<engine::ui::PointerEventData>(eventData);
  if (!pointer) return;
  engine::GameObject* current = pointer->pointerCurrentRaycast.gameObject;
  auto& passing = PassingThrough();
  passing.push_back(gameObject());
  try {
    for (const auto& hit : engine::ui::EventSystem::RaycastAll(pointer->position)) {
      // Neither this object nor one that passed the event on gets it back:
      // that would pass it round for ever.
      if (hit.gameObject == current || IsPassingThrough(hit.gameObject)) continue;
      // One object at most receives the event here; those further down get it only if that one
      // passes the kind on as well.
      engine::ui::EventSystem::Execute(hit.gameObject, kind, pointer);
      break;
    }
  } catch (...) {
    // The entry must go on failure too, or this object would stay barred from later pass-throughs.
    passing.pop_back();
    throw;
  }
  passing.pop_back();
}

}  // namespace qz
