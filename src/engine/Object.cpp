/*
 * Numbers the objects and destroys them, at once or through the queue of the frame that is
 * running.
 */
#include "engine/Object.h"

#include "engine/FrameLoop.h"

namespace engine {
namespace {
// Atomic, so that objects created on different threads still get different ids.
std::atomic<std::int64_t> nextInstanceId{1};
}

Object::Object() : instanceId_(nextInstanceId.fetch_add(1)) {}
Object::Object(std::string name) : name_(std::move(name)), instanceId_(nextInstanceId.fetch_add(1)) {}

void Object::DestroyNow() {
  // A repeated call returns here, before OnDestroyed could run again.
  if (destroyed_) return;
  OnDestroyed();
  destroyed_ = true;
  NoteLifecycleChange();
}

void Object::Destroy(const std::shared_ptr<Object>& object) { Destroy(object.get()); }

void Object::Destroy(Object* object) {
  if (!IsAlive(object)) return;
  if (FrameLoop* loop = FrameLoop::Current(); loop != nullptr && loop->InFrame()) {
    // shared_from_this throws std::bad_weak_ptr when no shared_ptr owns the object.
    loop->QueueDestroy(object->shared_from_this());
  } else {
    object->DestroyNow();
  }
}

void Object::DestroyImmediate(Object* object) {
  if (IsAlive(object)) object->DestroyNow();
}

}  // namespace engine
