/*
 * Drives a component's lifecycle callbacks from changes in its enabled flag, its object's activity
 * and its destruction. EnterActive and LeaveActive use awoken_ and running_ to run Awake once and
 * to pair OnEnable with OnDisable.
 */
#include "engine/Component.h"

#include "engine/Coroutine.h"
#include "engine/Debug.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"

namespace engine {

Transform* Component::transform() const {
  GameObject* object = gameObject();
  return object ? object->transform() : nullptr;
}

void Component::OnDestroyed() {
  if (auto object = gameObject_.lock()) object->RemoveComponent(this);
}

void Behaviour::set_enabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  GameObject* object = gameObject();
  // The flag is already stored, so a later EnterActive on an inactive object's component will
  // respect it.
  if (object == nullptr || !object->activeInHierarchy()) return;
  if (enabled) {
    EnterActive();
  } else {
    LeaveActive();
  }
}

bool Behaviour::isActiveAndEnabled() const {
  GameObject* object = gameObject();
  return enabled_ && !destroyed() && object != nullptr && object->activeInHierarchy();
}

std::shared_ptr<Coroutine> Behaviour::StartCoroutine(Routine routine) {
  return RoutineRunner::Instance().Start(this, std::move(routine));
}

void Behaviour::StopCoroutine(const std::shared_ptr<Coroutine>& routine) { RoutineRunner::Instance().Stop(routine); }

void Behaviour::StopAllCoroutines() { RoutineRunner::Instance().StopAll(this); }

void Behaviour::EnterActive() {
  if (destroyed()) return;
  if (!awoken_) {
    awoken_ = true;
    FrameLoop::Guarded([&] { Awake(); }, "Awake");
    // Awake may destroy the component or change enabled_, so both are looked at afresh.
    if (destroyed()) return;
  }
  if (enabled_ && !running_) {
    // Set before the callback, so disabling from inside OnEnable still reaches OnDisable.
    running_ = true;
    FrameLoop::Guarded([&] { OnEnable(); }, "OnEnable");
  }
}

void Behaviour::LeaveActive() {
  if (!running_) return;
  running_ = false;
  FrameLoop::Guarded([&] { OnDisable(); }, "OnDisable");
}

void Behaviour::OnDestroyed() {
  LeaveActive();
  RoutineRunner::Instance().StopAll(this);
  if (awoken_) FrameLoop::Guarded([&] { OnDestroy(); }, "OnDestroy");
  // Detaching comes last, so OnDisable and OnDestroy run before this removes the component from
  // its object.
  Component::OnDestroyed();
}

}  // namespace engine
