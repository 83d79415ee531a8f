/*
 * Works out what size an object asks for when several of its components may answer. Each size is
 * resolved on its own, so the minimum can come from one component and the preferred size from
 * another. Components are read as they stand, so sizes that a group calculates are those of its
 * last input step.
 */
#include "engine/ui/LayoutUtility.h"

#include <algorithm>
#include <climits>

#include "engine/GameObject.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {
namespace {

template <class Read>
float LayoutProperty(const RectTransform& rect, Read read, float fallback) {
  float value = fallback;
  int priority = INT_MIN;
  for (const auto& component : rect.gameObject()->components()) {
    auto* element = dynamic_cast<ILayoutElement*>(component.get());
    if (element == nullptr || component->destroyed()) continue;
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->enabled())
      continue;
    float candidate = read(*element);
    // Skipped before the priority is looked at, so an unset size does not hide a lower element:
    // priority 1 with -1 and priority 0 with 300 give 300, while priority 1 with 50 gives 50.
    if (candidate < 0) continue;
    int own = element->layoutPriority();
    if (own > priority) {
      value = candidate;
      priority = own;
    } else if (own == priority && candidate > value) {
      // Between equal priorities the larger size wins, whatever the component order.
      value = candidate;
    }
  }
  return value;
}

}  // namespace

float LayoutUtility::GetMinSize(const RectTransform& rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](ILayoutElement& e) { return e.minWidth(); }, 0)
                   : LayoutProperty(rect, [](ILayoutElement& e) { return e.minHeight(); }, 0);
}

float LayoutUtility::GetPreferredSize(const RectTransform& rect, int axis) {
  float preferred = axis == 0 ? LayoutProperty(rect, [](ILayoutElement& e) { return e.preferredWidth(); }, 0)
                              : LayoutProperty(rect, [](ILayoutElement& e) { return e.preferredHeight(); }, 0);
  // A minimum of 120 with a preferred size of 80 gives 120.
  return std::max(GetMinSize(rect, axis), preferred);
}

float LayoutUtility::GetFlexibleSize(const RectTransform& rect, int axis) {
  return axis == 0 ? LayoutProperty(rect, [](ILayoutElement& e) { return e.flexibleWidth(); }, 0)
                   : LayoutProperty(rect, [](ILayoutElement& e) { return e.flexibleHeight(); }, 0);
}

// One enabled ignorer that says yes is enough; priorities play no part. LayoutGroup applies the
// same rule to its cached candidates.
bool LayoutUtility::IgnoresLayout(const RectTransform& rect) {
  for (const auto& component : rect.gameObject()->components()) {
    auto* ignorer = dynamic_cast<ILayoutIgnorer*>(component.get());
    if (ignorer == nullptr || component->destroyed()) continue;
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->enabled())
      continue;
    if (ignorer->ignoreLayout()) return true;
  }
  return false;
}

}  // namespace engine::ui
