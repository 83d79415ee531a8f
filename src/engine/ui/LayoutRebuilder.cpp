/*
 * Walks the transform tree twice for each axis, first to gather sizes and then to apply them.
 * Gathering visits children before their parent, so a group can sum up finished child sizes;
 * applying visits the parent first, so children are laid out inside a settled rectangle. Widths
 * are applied before heights are calculated, which lets a height depend on the width.
 */
#include "engine/ui/LayoutRebuilder.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {
namespace {

// Calls visit for every enabled component of type T on object (an object
// the walk knows to be active).
template <class T, class Visit>
void ForEachEnabled(const GameObject& object, Visit visit) {
  for (const auto& component : object.components()) {
    auto* typed = dynamic_cast<T*>(component.get());
    if (typed == nullptr || component->destroyed()) continue;
    // A component that is not a Behaviour has no enabled switch and takes part.
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->enabled()) continue;
    visit(typed);
  }
}

void CalculateInputs(Transform& node, int axis) {
  for (const auto& child : node.children())
    if (child->activeSelf()) CalculateInputs(*child->transform(), axis);
  ForEachEnabled<ILayoutElement>(*node.gameObject(), [axis](ILayoutElement* element) {
    if (axis == 0)
      element->CalculateLayoutInputHorizontal();
    else
      element->CalculateLayoutInputVertical();
  });
}

void SetLayouts(Transform& node, int axis) {
  auto apply = [axis](ILayoutController* controller) {
    if (axis == 0)
      controller->SetLayoutHorizontal();
    else
      controller->SetLayoutVertical();
  };
  const GameObject& object = *node.gameObject();
  // An object that sizes itself does so before its group divides that size among the children.
  ForEachEnabled<ILayoutSelfController>(object, apply);
  ForEachEnabled<ILayoutGroup>(object, apply);
  for (const auto& child : node.children())
    if (child->activeSelf()) SetLayouts(*child->transform(), axis);
}

}  // namespace

void LayoutRebuilder::Rebuild(Transform& root) {
  // Only the root needs the test against its ancestors; below it activeSelf is enough, as the walk
  // never enters an inactive object.
  if (!root.gameObject()->activeInHierarchy()) return;
  for (int axis : {0, 1}) {
    CalculateInputs(root, axis);
    SetLayouts(root, axis);
  }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (rect != nullptr) Rebuild(*rect);
}

// The argument is unused: the request is for a layout pass as a whole, not for one subtree, so
// null is accepted.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform*) { CanvasUpdateRegistry::MarkLayoutDirty(); }

}  // namespace engine::ui
