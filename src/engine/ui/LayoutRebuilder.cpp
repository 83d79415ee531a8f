#include "engine/ui/LayoutRebuilder.h"

#include "engine/GameObject.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {
namespace {

template <class T>
std::vector<T*> Live(const GameObject& object) {
  std::vector<T*> found;
  for (const auto& component : object.components()) {
    auto* typed = dynamic_cast<T*>(component.get());
    if (typed == nullptr || component->destroyed()) continue;
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->isActiveAndEnabled())
      continue;
    found.push_back(typed);
  }
  return found;
}

void CalculateInputs(Transform& node, int axis) {
  GameObject& object = *node.gameObject();
  if (!object.activeInHierarchy()) return;
  for (const auto& child : node.children()) CalculateInputs(*child->transform(), axis);
  for (ILayoutElement* element : Live<ILayoutElement>(object)) {
    if (axis == 0)
      element->CalculateLayoutInputHorizontal();
    else
      element->CalculateLayoutInputVertical();
  }
}

void SetLayouts(Transform& node, int axis) {
  GameObject& object = *node.gameObject();
  if (!object.activeInHierarchy()) return;
  auto controllers = Live<ILayoutController>(object);
  auto apply = [axis](ILayoutController* controller) {
    if (axis == 0)
      controller->SetLayoutHorizontal();
    else
      controller->SetLayoutVertical();
  };
  for (ILayoutController* controller : controllers)
    if (dynamic_cast<ILayoutSelfController*>(controller)) apply(controller);
  for (ILayoutController* controller : controllers)
    if (!dynamic_cast<ILayoutSelfController*>(controller)) apply(controller);
  for (const auto& child : node.children()) SetLayouts(*child->transform(), axis);
}

}  // namespace

void LayoutRebuilder::Rebuild(Transform& root) {
  for (int axis : {0, 1}) {
    CalculateInputs(root, axis);
    SetLayouts(root, axis);
  }
}

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
  if (rect != nullptr) Rebuild(*rect);
}

void LayoutRebuilder::MarkLayoutForRebuild(RectTransform*) { CanvasUpdateRegistry::MarkLayoutDirty(); }

}  // namespace engine::ui
