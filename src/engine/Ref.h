#pragma once

#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

// A reference to an engine object that may be destroyed or freed while it is
// held: it reads as null from then on. Reading gives a plain pointer for the
// call at hand (main thread, where engine objects are freed); the reference
// itself never keeps the object alive. Reading takes no lock of the weak
// pointer: an unexpired weak pointer on the main thread means the object is
// still in memory, so a read costs two loads.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) { *this = object; }
  Ref& operator=(T* object) {
    static_assert(std::is_base_of_v<Object, T>, "Ref holds engine objects");
    weak_.reset();
    object_ = nullptr;
    if (object != nullptr) {
      if (auto owner = object->weak_from_this().lock()) {
        weak_ = owner;
        object_ = object;
      }
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    weak_.reset();
    object_ = nullptr;
    return *this;
  }

  // The object while it is alive (not destroyed, not freed), else null.
  T* get() const { return object_ != nullptr && !weak_.expired() && !object_->destroyed() ? object_ : nullptr; }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::weak_ptr<const void> weak_;  // the owner's lifetime
  T* object_ = nullptr;
};

}  // namespace engine
