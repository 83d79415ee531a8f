#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace engine {

// Base of every engine object: a name, an identity and a destroyed state.
// Objects are always owned by std::shared_ptr (create them with std::make_shared
// or the factories of the derived classes); a destroyed object stays valid
// memory while anybody holds it, but IsAlive reports false.
class Object : public std::enable_shared_from_this<Object> {
 public:
  Object();
  explicit Object(std::string name);
  // An object that goes away, destroyed or not, changes the generation too.
  virtual ~Object() { NoteLifecycleChange(); }
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  virtual void set_name(std::string name) { name_ = std::move(name); }
  std::int64_t GetInstanceID() const { return instanceId_; }
  bool destroyed() const { return destroyed_; }

  // Destroy at the end of the current frame (or at once when no frame runs).
  static void Destroy(const std::shared_ptr<Object>& object);
  static void Destroy(Object* object);
  static void DestroyImmediate(Object* object);

  // An object reference is "alive" when it is set and not destroyed.
  static bool IsAlive(const Object* object) { return object != nullptr && !object->destroyed_; }
  static bool IsAlive(const std::shared_ptr<Object>& object) { return IsAlive(object.get()); }
  template <class T>
  static bool IsAlive(const std::shared_ptr<T>& object) { return IsAlive(static_cast<const Object*>(object.get())); }
  // Changes whenever an object is destroyed or freed, or a scene object's
  // activation, components, parent or sibling order change, so that what is
  // derived from those states can be cached.
  static std::uint64_t lifecycleGeneration() { return lifecycleGeneration_.load(std::memory_order_relaxed); }

 protected:
  // Called once when the object is destroyed; derived classes release here.
  virtual void OnDestroyed() {}
  void MarkDestroyed() {
    destroyed_ = true;
    NoteLifecycleChange();
  }
  static void NoteLifecycleChange() { lifecycleGeneration_.fetch_add(1, std::memory_order_relaxed); }

 private:
  friend class FrameLoop;
  void DestroyNow();

  std::string name_;
  std::int64_t instanceId_;
  bool destroyed_ = false;
  static inline std::atomic<std::uint64_t> lifecycleGeneration_{0};
};

}  // namespace engine
