/*
 * Lays children out in a row or a column with one shared algorithm, told apart by isVertical. The
 * input pass adds up sizes along the main axis and takes the largest across it, then stores the
 * totals. The set pass reads those totals back to decide how far children grow from minimum to
 * preferred size and how spare room is shared, so it needs the input pass for the same axis to
 * have run first. Both passes measure children through the same helper, which keeps totals and
 * placements consistent.
 */
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"

#include <algorithm>

#include "engine/ui/LayoutUtility.h"

namespace engine::ui {

std::uint64_t HorizontalOrVerticalLayoutGroup::SettingsHash() const {
  LayoutHash hash;
  hash.Add(LayoutGroup::SettingsHash()).Add(spacing).Add(childForceExpandWidth).Add(childForceExpandHeight);
  hash.Add(childControlWidth).Add(childControlHeight);
  return hash.value();
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(const RectTransform& child, int axis, bool controlSize,
                                                    bool forceExpand, float& min, float& preferred,
                                                    float& flexible) const {
  // A child whose size the group does not control counts with its current size as both minimum and
  // preferred, so it neither shrinks nor grows.
  if (!controlSize) {
    Rect r = child.rect();
    min = preferred = axis == 0 ? r.width : r.height;
    flexible = 0;
  } else {
    min = LayoutUtility::GetMinSize(child, axis);
    preferred = LayoutUtility::GetPreferredSize(child, axis);
    flexible = LayoutUtility::GetFlexibleSize(child, axis);
  }
  // Raises the weight to at least 1 but keeps a larger one. This applies to uncontrolled children
  // too: their slot grows although their own size does not.
  if (forceExpand) flexible = std::max(flexible, 1.0f);
}

void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
  float combinedPadding = static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
  // True for a row's height and a column's width, the axis across the children.
  bool alongOtherAxis = isVertical != (axis == 1);
  for (RectTransform* child : rectChildren()) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    if (alongOtherAxis) {
      totalMin = std::max(min + combinedPadding, totalMin);
      totalPreferred = std::max(preferred + combinedPadding, totalPreferred);
      totalFlexible = std::max(flexible, totalFlexible);
    } else {
      totalMin += min + spacing;
      totalPreferred += preferred + spacing;
      totalFlexible += flexible;
    }
  }
  // The loop added a spacing after each child, one too many. Padding 20, minimums 50 and 30 and
  // spacing 10 sum to 120, less 10 is 110. An empty group added none, so nothing is taken off.
  if (!alongOtherAxis && !rectChildren().empty()) {
    totalMin -= spacing;
    totalPreferred -= spacing;
  }
  totalPreferred = std::max(totalMin, totalPreferred);
  SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
  float size = RectSize(axis);
  bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
  bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
  float alignment = GetAlignmentOnAxis(axis);
  bool alongOtherAxis = isVertical != (axis == 1);
  float innerSize = size - static_cast<float>(axis == 0 ? padding.horizontal() : padding.vertical());

  if (alongOtherAxis) {
    for (RectTransform* child : rectChildren()) {
      float min, preferred, flexible;
      GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
      // A flexible child may fill the inner room, others stop at their preferred size: with 180
      // inside, a preferred 100 stays 100, or becomes 180 when flexible. The inner max keeps the
      // upper bound from falling below min, which std::clamp requires.
      float required = std::clamp(innerSize, min, std::max(min, flexible > 0 ? size : preferred));
      float start = GetStartOffset(axis, required);
      if (controlSize) {
        SetChildAlongAxis(*child, axis, start, required);
      } else {
        Rect r = child->rect();
        // The child keeps its size and is shifted within its slot: 100 wide in 180 at alignment
        // 0.5 moves by 40.
        float offsetInCell = (required - (axis == 0 ? r.width : r.height)) * alignment;
        SetChildAlongAxis(*child, axis, start + offsetInCell);
      }
    }
    return;
  }

  float pos = static_cast<float>(axis == 0 ? padding.left : padding.top);
  float flexibleMultiplier = 0;
  float surplus = size - TotalPreferred(axis);
  if (surplus > 0) {
    // With nobody to take the surplus, the block of children is aligned as a whole; the total
    // includes padding, which is removed first. Otherwise the surplus is split by weight: 100 over
    // weights 1 and 3 gives 25 and 75.
    if (TotalFlexible(axis) == 0)
      pos = GetStartOffset(axis, TotalPreferred(axis) - static_cast<float>(axis == 0 ? padding.horizontal()
                                                                                      : padding.vertical()));
    else
      flexibleMultiplier = surplus / TotalFlexible(axis);
  }
  float minMaxLerp = 0;
  // How far the room reaches from total minimum to total preferred: 150 between 100 and 200 gives
  // 0.5. Equal totals would divide by zero and keep 0. Below the minimum it is also 0, so children
  // hold their minimum sizes and run past the end.
  if (TotalMin(axis) != TotalPreferred(axis))
    minMaxLerp = std::clamp((size - TotalMin(axis)) / (TotalPreferred(axis) - TotalMin(axis)), 0.0f, 1.0f);
  for (RectTransform* child : rectChildren()) {
    float min, preferred, flexible;
    GetChildSizes(*child, axis, controlSize, forceExpand, min, preferred, flexible);
    float childSize = min + (preferred - min) * minMaxLerp + flexible * flexibleMultiplier;
    if (controlSize) {
      SetChildAlongAxis(*child, axis, pos, childSize);
    } else {
      Rect r = child->rect();
      float offsetInCell = (childSize - (axis == 0 ? r.width : r.height)) * alignment;
      SetChildAlongAxis(*child, axis, pos + offsetInCell);
    }
    // Advances by the slot, not by the child's own size, so uncontrolled children do not close up
    // the room given to them.
    pos += childSize + spacing;
  }
}

}  // namespace engine::ui
