#include "ui/UILuaEvent.h"

#include <algorithm>

#include "engine/Coroutine.h"
#include "engine/Debug.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/framework/Facade.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Graphic.h"
#include "lua/LuaManager.h"

namespace qz {
namespace {

void SetColorBelow(engine::GameObject& object, engine::Color color) {
  for (auto* graphic : object.GetComponents<engine::ui::Graphic>()) graphic->set_color(color);
  auto children = object.transform()->children();
  for (auto& child : children)
    if (child->activeInHierarchy()) SetColorBelow(*child, color);
}

// The tween engine's default easing: quadratic, slowing towards the end.
float EaseOutQuad(float t) { return t * (2 - t); }

engine::Vector3 Lerp(engine::Vector3 from, engine::Vector3 to, float t) { return from + (to - from) * t; }

// Runs as a routine of the component that owns the transform, so it stops
// with it.
engine::Routine ScaleTween(engine::Transform* moved, engine::Vector3 from, engine::Vector3 to) {
  for (float elapsed = 0; elapsed < UILuaEvent::scaleDuration;) {
    co_yield nullptr;
    elapsed += static_cast<float>(engine::Time::deltaTime());
    moved->set_localScale(Lerp(from, to, EaseOutQuad(std::min(1.0f, elapsed / UILuaEvent::scaleDuration))));
  }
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
  if (clickScale) ScaleTo(defaultScale * pressScale);
}

void UILuaEvent::EndScale() {
  if (clickScale) ScaleTo(defaultScale);
}

void UILuaEvent::ScaleTo(engine::Vector3 target) {
  if (!isActiveAndEnabled()) {
    transform()->set_localScale(target);
    return;
  }
  scaling_ = StartCoroutine(ScaleTween(transform(), transform()->localScale(), target));
}

void UILuaEvent::Receive(UIEventKind kind, std::shared_ptr<engine::ui::BaseEventData> data) {
  if (kind == UIEventKind::PointerClick) PlayAudio();
  if (kind == UIEventKind::PointerDown) StartScale();
  if (kind == UIEventKind::PointerUp) EndScale();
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
  if (passEvents_.count(kind)) PassEvent(kind);
}

void UILuaEvent::PassEvent(UIEventKind kind) {
  auto pointer = std::dynamic_pointer_cast<engine::ui::PointerEventData>(eventData);
  if (!pointer) return;
  engine::GameObject* current = pointer->pointerCurrentRaycast.gameObject;
  for (const auto& hit : engine::ui::EventSystem::RaycastAll(pointer->position)) {
    // Our own object never gets the event back (that would pass it forever).
    if (hit.gameObject == current || hit.gameObject == gameObject()) continue;
    engine::ui::EventSystem::Execute(hit.gameObject, kind, pointer);
    return;
  }
}

}  // namespace qz
