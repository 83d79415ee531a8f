#pragma once

#include <functional>
#include <memory>
#include <typeindex>

#include "engine/GameObject.h"

namespace qz {

// Copies a UI object and its children: names, active flags, layers,
// transforms and the components that have a copier. The widgets' templates
// (list items, tabs, page dots) are copied this way. Components without a
// copier are left out of the copy.
class UIObjectCopy {
 public:
  using Copier = std::function<void(const engine::Component& source, engine::GameObject& target)>;

  // The copy, made a child of parent (the scene root when nullptr), last among
  // its siblings.
  static std::shared_ptr<engine::GameObject> Copy(const engine::GameObject& source, engine::Transform* parent);
  // Registers how components of type T are copied (the engine's widgets are
  // registered from the start).
  template <class T>
  static void Register(std::function<void(const T& source, T& target)> copy) {
    Add(typeid(T), [copy](const engine::Component& source, engine::GameObject& target) {
      copy(static_cast<const T&>(source), *target.AddComponent<T>());
    });
  }

 private:
  static void Add(std::type_index type, Copier copier);
};

}  // namespace qz
