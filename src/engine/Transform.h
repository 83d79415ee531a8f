#pragma once

#include <array>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"

namespace engine {

class RectTransform;

// Position, rotation about z and scale of a scene object relative to its
// parent, and the hierarchy: a transform owns its children's objects.
class Transform : public Component {
 public:
  Transform* parent() const { return parent_; }
  // Moves the object under a new parent (nullptr: the scene root), last among
  // its siblings.
  void SetParent(Transform* parent, bool worldPositionStays = false);
  int childCount() const { return static_cast<int>(children_.size()); }
  Transform* GetChild(int index) const;
  // Finds a descendant by a path of child names ("Image_BG/Text_Message").
  Transform* Find(std::string_view path) const;
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsLastSibling();
  void SetAsFirstSibling();
  Transform* root();

  virtual Vector3 localPosition() const { return localPosition_; }
  virtual void set_localPosition(Vector3 position) { localPosition_ = position; }
  Vector3 localScale() const { return localScale_; }
  void set_localScale(Vector3 scale) { localScale_ = scale; }
  Vector3 localEulerAngles() const { return localEuler_; }
  void set_localEulerAngles(Vector3 euler) { localEuler_ = euler; }

  Vector3 position() const { return parent_ ? parent_->TransformPoint(localPosition()) : localPosition(); }
  void set_position(Vector3 world);
  Vector3 lossyScale() const;
  // Local point to world, and back.
  Vector3 TransformPoint(Vector3 local) const;
  Vector3 InverseTransformPoint(Vector3 world) const;

  const std::vector<std::shared_ptr<GameObject>>& children() const { return children_; }

  // This transform as a RectTransform, or null: a dynamic_cast without its cost.
  RectTransform* asRectTransform();
  const RectTransform* asRectTransform() const;

 protected:
  bool isRectTransform_ = false;

 private:
  friend class GameObject;
  Vector3 ApplyLocal(Vector3 point) const;
  Vector3 UnapplyLocal(Vector3 point) const;

  Transform* parent_ = nullptr;
  std::vector<std::shared_ptr<GameObject>> children_;
  Vector3 localPosition_{};
  Vector3 localScale_{1, 1, 1};
  Vector3 localEuler_{};
};

// A transform laid out in its parent's rectangle by anchors, pivot,
// anchored position and size.
class RectTransform final : public Transform {
 public:
  RectTransform() { isRectTransform_ = true; }
  Vector2 anchorMin() const { return anchorMin_; }
  void set_anchorMin(Vector2 v) { anchorMin_ = v; }
  Vector2 anchorMax() const { return anchorMax_; }
  void set_anchorMax(Vector2 v) { anchorMax_ = v; }
  Vector2 pivot() const { return pivot_; }
  void set_pivot(Vector2 v) { pivot_ = v; }
  Vector2 anchoredPosition() const { return anchoredPosition_; }
  void set_anchoredPosition(Vector2 v) { anchoredPosition_ = v; }
  Vector2 sizeDelta() const { return sizeDelta_; }
  void set_sizeDelta(Vector2 v) { sizeDelta_ = v; }
  // The rectangle in local coordinates (relative to the pivot).
  Rect rect() const;
  void SetSizeWithCurrentAnchors(int axis, float size);  // axis 0 horizontal, 1 vertical

  Vector3 localPosition() const override;
  void set_localPosition(Vector3 position) override;
  // Bottom-left, top-left, top-right, bottom-right, in world space.
  std::array<Vector3, 4> GetWorldCorners() const;

 private:
  Rect ParentRect() const;

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 anchoredPosition_{};
  Vector2 sizeDelta_{100, 100};
  float z_ = 0;
};

inline RectTransform* Transform::asRectTransform() {
  return isRectTransform_ ? static_cast<RectTransform*>(this) : nullptr;
}
inline const RectTransform* Transform::asRectTransform() const {
  return isRectTransform_ ? static_cast<const RectTransform*>(this) : nullptr;
}

}  // namespace engine
