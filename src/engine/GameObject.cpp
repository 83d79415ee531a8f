/*
 * Builds scene objects, passes activation changes down the tree and takes objects apart again. A
 * GameObject owns its components, the transform among them, and the transform links it to its
 * parent and children. An object is effectively active only if it and its ancestors are, and
 * behaviours hear of changes in that combined state, not of the bare flag. Walks that run
 * callbacks or destroy things work on copies of the lists, because those calls can change the
 * originals.
 */
#include "engine/GameObject.h"

#include <algorithm>

#include "engine/FrameLoop.h"
#include "engine/SceneManager.h"

namespace engine {

GameObject::GameObject(std::string name) : Object(std::move(name)) {}

// The object must already be held by a shared_ptr when Attach runs, since that calls
// shared_from_this(). It starts as a scene root and is moved under the parent afterwards.
std::shared_ptr<GameObject> GameObject::Create(std::string name, Transform* parent, bool withRectTransform) {
  auto object = std::make_shared<GameObject>(std::move(name));
  std::shared_ptr<Transform> transform;
  if (withRectTransform) {
    transform = std::make_shared<RectTransform>();
  } else {
    transform = std::make_shared<Transform>();
  }
  // A plain pointer into components_, which holds the owning reference.
  object->transform_ = transform.get();
  object->Attach(std::move(transform));
  SceneManager::AddRoot(object);
  if (parent) object->transform_->SetParent(parent);
  return object;
}

RectTransform* GameObject::rectTransform() const { return transform_ ? transform_->asRectTransform() : nullptr; }

// Recurses towards the root, so one inactive ancestor makes everything below it inactive.
bool GameObject::activeInHierarchy() const {
  if (!activeSelf_ || destroyed()) return false;
  Transform* parent = transform_ ? transform_->parent() : nullptr;
  return parent == nullptr || parent->gameObject()->activeInHierarchy();
}

void GameObject::SetActive(bool active) {
  if (activeSelf_ == active) return;
  bool wasActive = activeInHierarchy();
  activeSelf_ = active;
  bool isActive = activeInHierarchy();
  // Switching a child under an inactive parent changes only its own flag: the combined state is
  // false before and after, so no callback runs until the parent is activated.
  if (wasActive != isActive) PropagateActivation(isActive);
}

void GameObject::PropagateActivation(bool becameActive) {
  NoteLifecycleChange();
  // Snapshot: callbacks may add or remove components and children.
  auto components = components_;
  for (auto& component : components) {
    auto* behaviour = dynamic_cast<Behaviour*>(component.get());
    if (behaviour == nullptr || behaviour->destroyed()) continue;
    if (becameActive) {
      behaviour->EnterActive();
    } else {
      behaviour->LeaveActive();
    }
  }
  auto children = transform_->children();
  // A child whose own flag is off was inactive before and stays so; its whole subtree is skipped.
  for (auto& child : children)
    if (child->activeSelf_ && !child->destroyed()) child->PropagateActivation(becameActive);
}

void GameObject::Attach(std::shared_ptr<Component> component) {
  // The owner link and the list entry come before EnterActive, so that activation code can already
  // reach the object and its other components. On an inactive object EnterActive waits for
  // PropagateActivation.
  component->gameObject_ = std::static_pointer_cast<GameObject>(shared_from_this());
  NoteLifecycleChange();
  components_.push_back(component);
  if (auto behaviour = std::dynamic_pointer_cast<Behaviour>(component)) {
    FrameLoop::Register(behaviour);
    if (activeInHierarchy()) behaviour->EnterActive();
  }
}

std::shared_ptr<Component> GameObject::SharedComponent(const Component* component) const {
  for (const auto& owned : components_)
    if (owned.get() == component) return owned;
  return nullptr;
}

// The transform is refused, because other methods here use transform_ without a null check.
void GameObject::RemoveComponent(const Component* component) {
  std::erase_if(components_, [&](const std::shared_ptr<Component>& owned) {
    return owned.get() == component && component != transform_;
  });
}

// Takes down children first, then components in reverse order of attachment: with A and then B
// added, B goes before A. The transform is left out because the parent link is still read from it
// below.
void GameObject::OnDestroyed() {
  MarkDestroyed();
  // Copied because each child's own OnDestroyed erases it from children_.
  auto children = transform_->children_;
  for (auto& child : children) DestroyImmediate(child.get());
  auto components = components_;
  for (auto it = components.rbegin(); it != components.rend(); ++it)
    if (it->get() != transform_) DestroyImmediate(it->get());
  if (Transform* parent = transform_->parent()) {
    std::erase_if(parent->children_, [&](const std::shared_ptr<GameObject>& c) { return c.get() == this; });
    transform_->parent_ = nullptr;
  }
  SceneManager::RemoveRoot(this);
}

// "UI/Panel/Ok" splits into the root name "UI" and the rest "Panel/Ok". If several active roots
// share the name, the next is tried when one lacks the path. A plain name prefers roots over
// deeper objects.
GameObject* GameObject::Find(std::string_view nameOrPath) {
  std::string_view first = nameOrPath;
  std::string_view rest;
  bool isPath = false;
  if (auto slash = nameOrPath.find('/'); slash != std::string_view::npos) {
    first = nameOrPath.substr(0, slash);
    rest = nameOrPath.substr(slash + 1);
    isPath = true;
  }
  for (const auto& root : SceneManager::Roots()) {
    if (!root->activeInHierarchy()) continue;
    if (isPath) {
      if (root->name() != first) continue;
      Transform* found = root->transform()->Find(rest);
      if (found && found->gameObject()->activeInHierarchy()) return found->gameObject();
      continue;
    }
    if (root->name() == nameOrPath) return root.get();
  }
  if (isPath) return nullptr;
  // A plain name also matches active objects deeper in the hierarchy.
  std::vector<Transform*> pending;
  for (const auto& root : SceneManager::Roots())
    if (root->activeInHierarchy()) pending.push_back(root->transform());
  // Breadth first, so the shallowest match wins. The list grows during the walk, which is why it
  // is indexed: push_back may move its storage.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    for (const auto& child : pending[i]->children()) {
      if (!child->activeInHierarchy()) continue;
      if (child->name() == nameOrPath) return child.get();
      pending.push_back(child->transform());
    }
  }
  return nullptr;
}

void GameObject::DontDestroyOnLoad(GameObject* object) {
  if (!Object::IsAlive(object)) return;
  // Given a child, this marks the root of its tree.
  SceneManager::MarkPersistent(object->transform()->root()->gameObject());
}

}  // namespace engine
