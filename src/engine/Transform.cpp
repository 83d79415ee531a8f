/*
 * Maintains the object hierarchy and converts points between local and world space by walking the
 * parent chain. Children are held by shared pointers in their parent's list, or in the scene
 * manager's root list, while the parent link is a plain pointer, so the two must change together.
 * World positions are computed on each call and not cached. RectTransform overrides the local
 * position with one derived from its parent's rectangle, and the shared conversions pick it up
 * through the virtual call.
 */
#include "engine/Transform.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace engine {

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  if (parent == parent_ || parent == this) return;
  for (Transform* up = parent; up != nullptr; up = up->parent_)
    if (up == this) return;  // would make a cycle
  GameObject* self = gameObject();
  // Taken before the parent changes, because position() goes through parent_.
  Vector3 world = position();
  // Holds the object alive between leaving the old list and joining the new one, as the old list
  // may own the last reference.
  std::shared_ptr<GameObject> owned = std::static_pointer_cast<GameObject>(self->shared_from_this());
  if (parent_) {
    std::erase_if(parent_->children_, [&](const std::shared_ptr<GameObject>& c) { return c.get() == self; });
  } else {
    SceneManager::RemoveRoot(self);
  }
  // Sampled while parent_ is still the old parent, to be compared with the state under the new
  // one.
  bool wasActive = self->activeInHierarchy();
  parent_ = parent;
  if (parent_) {
    parent_->children_.push_back(owned);
  } else {
    SceneManager::AddRoot(owned);
  }
  // Only the position is kept; local rotation and scale stay as they are and so act relative to
  // the new parent.
  if (worldPositionStays) set_position(world);
  NoteLifecycleChange();  // what is derived from the hierarchy's shape must be derived again
  bool isActive = self->activeInHierarchy();
  if (wasActive != isActive) self->PropagateActivation(isActive);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[static_cast<std::size_t>(index)]->transform();
}

// Takes the first child with a matching name at each step and never goes back to try a later one
// of the same name. An empty path gives this transform itself.
Transform* Transform::Find(std::string_view path) const {
  const Transform* current = this;
  while (!path.empty()) {
    auto slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    const Transform* next = nullptr;
    for (const auto& child : current->children_)
      if (child->name() == part) {
        next = child->transform();
        break;
      }
    if (next == nullptr) return nullptr;
    current = next;
    // Drops the part just matched: "a/b/c" becomes "b/c", and the last part leaves an empty path
    // that ends the loop.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  }
  return const_cast<Transform*>(current);
}

int Transform::GetSiblingIndex() const {
  const GameObject* self = gameObject();
  const auto& siblings = parent_ ? parent_->children_ : SceneManager::Roots();
  for (std::size_t i = 0; i < siblings.size(); ++i)
    if (siblings[i].get() == self) return static_cast<int>(i);
  // Also the answer when the object is not in the list, so 0 does not prove it is first.
  return 0;
}

void Transform::SetSiblingIndex(int index) {
  // Root objects keep their order; only children of a parent can be moved.
  if (!parent_) return;
  auto& siblings = parent_->children_;
  auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& c) { return c.get() == gameObject(); });
  if (it == siblings.end()) return;
  // A copy, not a reference, since the erase would otherwise drop the list's reference to the
  // object.
  auto owned = *it;
  siblings.erase(it);
  // Clamped after the removal: of 4 siblings 3 remain, so 3 is the largest valid index and means
  // the end.
  index = std::clamp(index, 0, static_cast<int>(siblings.size()));
  siblings.insert(siblings.begin() + index, owned);
  NoteLifecycleChange();
}

// The huge index is clamped to the end of the list.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }
void Transform::SetAsFirstSibling() { SetSiblingIndex(0); }

Transform* Transform::root() {
  Transform* top = this;
  while (top->parent_) top = top->parent_;
  return top;
}

// Scales, then rotates about z, then moves. With scale 2, a 90 degree turn and position (10, 0),
// the point (1, 0) becomes (2, 0), (0, 2) and finally (10, 2). The x and y angles play no part.
Vector3 Transform::ApplyLocal(Vector3 p) const {
  float radians = localEuler_.z * std::numbers::pi_v<float> / 180.0f;
  float c = std::cos(radians), s = std::sin(radians);
  Vector3 scaled{p.x * localScale_.x, p.y * localScale_.y, p.z * localScale_.z};
  Vector3 origin = localPosition();
  return {origin.x + scaled.x * c - scaled.y * s, origin.y + scaled.x * s + scaled.y * c, origin.z + scaled.z};
}

// Undoes ApplyLocal's steps in reverse order, so (10, 2) in that example returns to (1, 0).
Vector3 Transform::UnapplyLocal(Vector3 p) const {
  float radians = localEuler_.z * std::numbers::pi_v<float> / 180.0f;
  float c = std::cos(radians), s = std::sin(radians);
  Vector3 d = p - localPosition();
  Vector3 rotated{d.x * c + d.y * s, -d.x * s + d.y * c, d.z};
  // An axis with zero scale cannot be inverted; it yields 0 instead of an infinity or NaN.
  auto safe = [](float v, float by) { return by == 0 ? 0 : v / by; };
  return {safe(rotated.x, localScale_.x), safe(rotated.y, localScale_.y), safe(rotated.z, localScale_.z)};
}

Vector3 Transform::TransformPoint(Vector3 local) const {
  Vector3 inParent = ApplyLocal(local);
  return parent_ ? parent_->TransformPoint(inParent) : inParent;
}

Vector3 Transform::InverseTransformPoint(Vector3 world) const {
  // Recurses before unapplying, so the outermost ancestor's transform is undone first.
  Vector3 inParent = parent_ ? parent_->InverseTransformPoint(world) : world;
  return UnapplyLocal(inParent);
}

void Transform::set_position(Vector3 world) {
  set_localPosition(parent_ ? parent_->InverseTransformPoint(world) : world);
}

// Multiplies the scales axis by axis up the chain and ignores rotation, so it is inexact under
// rotated parents with uneven scale.
Vector3 Transform::lossyScale() const {
  Vector3 scale = localScale_;
  if (parent_) {
    Vector3 up = parent_->lossyScale();
    scale = {scale.x * up.x, scale.y * up.y, scale.z * up.z};
  }
  return scale;
}

Rect RectTransform::ParentRect() const {
  if (const Transform* up = parent(); up && up->asRectTransform()) return up->asRectTransform()->rect();
  // Without a RectTransform parent the anchors have nothing to stretch over, and the size is just
  // sizeDelta_.
  return {0, 0, 0, 0};
}

// The anchors take a share of the parent's size and sizeDelta_ is added. With a parent 400 wide,
// anchors 0 to 1 and a delta of -20, the width is 380, and a pivot of 0.5 puts the left edge at
// -190.
Rect RectTransform::rect() const {
  Rect parentRect = ParentRect();
  float width = parentRect.width * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x;
  float height = parentRect.height * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y;
  return {-pivot_.x * width, -pivot_.y * height, width, height};
}

// Solves rect()'s formula for sizeDelta_: a width of 300 in a parent of 400 with anchors 0.25 to
// 0.75 needs 300 - 200 = 100.
void RectTransform::SetSizeWithCurrentAnchors(int axis, float size) {
  Rect parentRect = ParentRect();
  if (axis == 0) {
    sizeDelta_.x = size - parentRect.width * (anchorMax_.x - anchorMin_.x);
  } else {
    sizeDelta_.y = size - parentRect.height * (anchorMax_.y - anchorMin_.y);
  }
}

Vector3 RectTransform::localPosition() const {
  Rect parentRect = ParentRect();
  Rect own = rect();
  // The pivot's place in the parent: the anchor box's corner, the pivot's share of the
  // stretched part, and the anchored position.
  float x = parentRect.x + parentRect.width * anchorMin_.x + own.width * pivot_.x - sizeDelta_.x * pivot_.x +
            anchoredPosition_.x;
  float y = parentRect.y + parentRect.height * anchorMin_.y + own.height * pivot_.y - sizeDelta_.y * pivot_.y +
            anchoredPosition_.y;
  return {x, y, z_};
}

// Shifts the anchored position by the difference, which is exact up to rounding because
// localPosition() adds it unscaled and rect() does not depend on it.
void RectTransform::set_localPosition(Vector3 position) {
  Vector3 current = localPosition();
  anchoredPosition_.x += position.x - current.x;
  anchoredPosition_.y += position.y - current.y;
  z_ = position.z;
}

std::array<Vector3, 4> RectTransform::GetWorldCorners() const {
  Rect r = rect();
  return {TransformPoint({r.xMin(), r.yMin(), 0}), TransformPoint({r.xMin(), r.yMax(), 0}),
          TransformPoint({r.xMax(), r.yMax(), 0}), TransformPoint({r.xMax(), r.yMin(), 0})};
}

}  // namespace engine
