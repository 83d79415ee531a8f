#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/Component.h"

namespace engine {

class Transform;
class RectTransform;

// A named scene object with a transform, children (through the transform),
// an active flag and components. Root objects belong to the scene; children
// belong to their parent.
class GameObject final : public Object {
 public:
  // Creates an active object; a root of the scene unless a parent is given.
  // withRectTransform gives it a RectTransform (UI objects).
  static std::shared_ptr<GameObject> Create(std::string name, Transform* parent = nullptr,
                                            bool withRectTransform = false);
  explicit GameObject(std::string name);  // use Create

  Transform* transform() const { return transform_; }
  RectTransform* rectTransform() const;

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const;
  void SetActive(bool active);
  int layer() const { return layer_; }
  void set_layer(int layer) { layer_ = layer; }

  template <class T, class... Args>
  T* AddComponent(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    auto component = std::make_shared<T>(std::forward<Args>(args)...);
    T* raw = component.get();
    Attach(std::move(component));
    return raw;
  }
  // Attaches a component made elsewhere (scene templates, factories).
  void Attach(std::shared_ptr<Component> component);

  template <class T>
  T* GetComponent() const {
    for (const auto& component : components_)
      if (auto* typed = dynamic_cast<T*>(component.get()); typed && !component->destroyed()) return typed;
    return nullptr;
  }
  template <class T>
  std::vector<T*> GetComponents() const {
    std::vector<T*> found;
    for (const auto& component : components_)
      if (auto* typed = dynamic_cast<T*>(component.get()); typed && !component->destroyed()) found.push_back(typed);
    return found;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const;
  const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
  std::shared_ptr<Component> SharedComponent(const Component* component) const;

  // Finds an active object by name, or by a path "Root/Child/Grandchild".
  static GameObject* Find(std::string_view nameOrPath);
  // Keeps a root object across scene loads.
  static void DontDestroyOnLoad(GameObject* object);

 protected:
  void OnDestroyed() override;

 private:
  friend class Transform;
  friend class Behaviour;
  friend class Component;
  void PropagateActivation(bool becameActive);
  void RemoveComponent(const Component* component);

  Transform* transform_ = nullptr;
  std::vector<std::shared_ptr<Component>> components_;
  bool activeSelf_ = true;
  int layer_ = 0;
};

}  // namespace engine

#include "engine/Transform.h"

namespace engine {

template <class T>
T* GameObject::GetComponentInChildren(bool includeInactive) const {
  if (includeInactive || activeInHierarchy())
    if (T* own = GetComponent<T>()) return own;
  for (int i = 0; i < transform_->childCount(); ++i) {
    GameObject* child = transform_->GetChild(i)->gameObject();
    if (!includeInactive && !child->activeInHierarchy()) continue;
    if (T* found = child->GetComponentInChildren<T>(includeInactive)) return found;
  }
  return nullptr;
}

}  // namespace engine
