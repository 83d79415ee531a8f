/*
 * Picks the children a group lays out, places them and tells whether a new pass is needed. The
 * horizontal input step filters cached candidates into the child list, which later steps reuse.
 * After a pass LayoutDone stores a signature and the lifecycle generation, and LayoutChanged
 * compares both with the present ones.
 */
#include "engine/ui/LayoutGroup.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutUtility.h"

namespace engine::ui {

void LayoutGroup::RefreshChildren() {
  // Children with rectangles, and what could tell each to ignore layout;
  // known again only when the hierarchy or components change.
  if (childrenGeneration_ == Object::lifecycleGeneration()) return;
  candidates_.clear();
  for (const auto& child : transform()->children()) {
    if (!child->activeSelf()) continue;
    RectTransform* rect = child->rectTransform();
    if (rect == nullptr) continue;
    Candidate candidate{rect, {}};
    // Ignorers are kept even while disabled, because their state is asked anew on each pass. One
    // that is not a Behaviour gets a null second entry and cannot be switched off.
    for (const auto& component : child->components())
      if (auto* ignorer = dynamic_cast<const ILayoutIgnorer*>(component.get()))
        candidate.ignorers.push_back({ignorer, dynamic_cast<const Behaviour*>(component.get())});
    candidates_.push_back(std::move(candidate));
  }
  childrenGeneration_ = Object::lifecycleGeneration();
}

void LayoutGroup::CalculateLayoutInputHorizontal() {
  RefreshChildren();
  rectChildren_.clear();
  for (const Candidate& candidate : candidates_) {
    bool ignored = false;
    for (const auto& [ignorer, behaviour] : candidate.ignorers)
      if ((behaviour == nullptr || (!behaviour->destroyed() && behaviour->enabled())) && ignorer->ignoreLayout())
        ignored = true;
    if (!ignored) rectChildren_.push_back(candidate.rect);
  }
}

float LayoutGroup::RectSize(int axis) const {
  Rect r = rectTransform().rect();
  return axis == 0 ? r.width : r.height;
}

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
  auto a = static_cast<std::size_t>(axis);
  totalMin_[a] = totalMin;
  totalPreferred_[a] = totalPreferred;
  totalFlexible_[a] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
  int anchor = static_cast<int>(childAlignment);
  // TextAnchor counts row by row, three to a row: MiddleRight is 5, so 5 % 3 = 2 gives 1.0 across
  // and 5 / 3 = 1 gives 0.5 down.
  return axis == 0 ? (anchor % 3) * 0.5f : (anchor / 3) * 0.5f;
}

float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
  float required = requiredSpaceWithoutPadding + static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  // With width 200, padding 10 on both sides and a block of 100, the surplus is 80 and a centred
  // block starts at 10 + 40 = 50. A block that is too large makes the surplus negative, so a
  // centred one overflows both ways.
  float surplus = RectSize(axis) - required;
  return static_cast<float>(axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos, float size) {
  child.set_anchorMin({0, 1});
  child.set_anchorMax({0, 1});
  Vector2 sizeDelta = child.sizeDelta();
  Vector2 anchored = child.anchoredPosition();
  Vector2 pivot = child.pivot();
  if (axis == 0) {
    sizeDelta.x = size;
    anchored.x = pos + size * pivot.x;
  } else {
    sizeDelta.y = size;
    // The anchor is the top edge and y grows upwards, so pos is negated: pos 10, size 40 and pivot
    // 0.5 give -10 - 20 = -30.
    anchored.y = -pos - size * (1 - pivot.y);
  }
  child.set_sizeDelta(sizeDelta);
  child.set_anchoredPosition(anchored);
}

void LayoutGroup::SetChildAlongAxis(RectTransform& child, int axis, float pos) {
  // Read before the anchors change, since the size of a stretched child depends on them.
  Rect r = child.rect();
  child.set_anchorMin({0, 1});
  child.set_anchorMax({0, 1});
  SetChildAlongAxis(child, axis, pos, axis == 0 ? r.width : r.height);
}

std::uint64_t LayoutGroup::SettingsHash() const {
  LayoutHash hash;
  hash.Add(padding).Add(childAlignment);
  return hash.value();
}

// What the last layout depended on besides the hierarchy: the settings, the
// group's size and its children's sizes. Children joining, leaving or
// switching on and off change the engine's lifecycle generation instead,
// which also keeps the remembered children valid.
std::uint64_t LayoutGroup::Signature() const {
  LayoutHash hash;
  hash.Add(SettingsHash());
  Rect own = rectTransform().rect();
  hash.Add(own.width).Add(own.height);
  for (const RectTransform* child : rectChildren_) hash.Add(child->sizeDelta());
  return hash.value();
}

bool LayoutGroup::LayoutChanged() const {
  // The generation is compared first: after a hierarchy change the remembered child pointers may
  // be stale, and the short circuit keeps Signature from following them.
  return laidOutGeneration_ != Object::lifecycleGeneration() || Signature() != laidOut_;
}

void LayoutGroup::LayoutDone() {
  // Taken after the children are placed, because placing them changes the sizeDelta values that
  // the signature covers.
  laidOut_ = Signature();
  laidOutGeneration_ = Object::lifecycleGeneration();
}
void LayoutGroup::OnEnable() { CanvasUpdateRegistry::MarkLayoutDirty(); }
void LayoutGroup::OnDisable() { CanvasUpdateRegistry::MarkLayoutDirty(); }

}  // namespace engine::ui
