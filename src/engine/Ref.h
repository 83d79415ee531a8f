#pragma once

#include <memory>
#include <type_traits>

#include "engine/Object.h"

namespace engine {

// A reference to an engine object that may be destroyed or freed while it is
// held: it reads as null from then on. Reading gives a plain pointer for the
// call at hand (main thread); the reference itself never keeps the object
// alive.
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) { *this = object; }
  Ref& operator=(T* object) {
    static_assert(std::is_base_of_v<Object, T>, "Ref holds engine objects");
    weak_.reset();
    if (object != nullptr) {
      if (auto owner = object->weak_from_this().lock()) weak_ = std::shared_ptr<T>(owner, object);
    }
    return *this;
  }
  Ref& operator=(std::nullptr_t) {
    weak_.reset();
    return *this;
  }

  // The object while it is alive (not destroyed, not freed), else null.
  T* get() const {
    auto object = weak_.lock();
    return object && !object->destroyed() ? object.get() : nullptr;
  }
  operator T*() const { return get(); }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  std::weak_ptr<T> weak_;
};

}  // namespace engine
