#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Routine.h"

namespace engine {

class GameObject;
class Transform;
class Coroutine;

// Something attached to a scene object.
class Component : public Object {
 public:
  GameObject* gameObject() const { return gameObject_.lock().get(); }
  std::shared_ptr<GameObject> gameObjectPtr() const { return gameObject_.lock(); }
  Transform* transform() const;

 protected:
  void OnDestroyed() override;

 private:
  friend class GameObject;
  std::weak_ptr<GameObject> gameObject_;
};

// A component with a lifecycle: the frame loop calls Awake when it is created
// (or first activated), OnEnable/OnDisable as it turns on and off, Start
// before its first Update, Update and LateUpdate once per frame, OnDestroy
// when it goes, and the application events.
class Behaviour : public Component {
 public:
  bool enabled() const { return enabled_; }
  void set_enabled(bool enabled);
  bool isActiveAndEnabled() const;

  // Starts an engine routine owned by this component; its first step runs at
  // once, inside the call. The routine stops when the component is disabled
  // or destroyed, or its object is deactivated.
  std::shared_ptr<Coroutine> StartCoroutine(Routine routine);
  void StopCoroutine(const std::shared_ptr<Coroutine>& routine);
  void StopAllCoroutines();

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}
  virtual void OnApplicationFocus(bool /*focus*/) {}
  virtual void OnApplicationPause(bool /*pause*/) {}
  virtual void OnApplicationQuit() {}

 protected:
  void OnDestroyed() override;

 private:
  friend class GameObject;
  friend class FrameLoop;
  // Lifecycle steps driven by GameObject (activation) and FrameLoop.
  void EnterActive();
  void LeaveActive();

  bool enabled_ = true;
  bool awoken_ = false;
  bool started_ = false;
  bool running_ = false;  // between OnEnable and OnDisable
};

using MonoBehaviour = Behaviour;

}  // namespace engine
