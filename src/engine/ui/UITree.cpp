/*
 * Walks the scene from its roots, stops at each enabled canvas and flattens the active objects
 * below it into one node array. The arrays live in a single static list that Current hands out by
 * reference. Build refills that list when Invalidate was called or the lifecycle generation moved.
 */
#include "engine/ui/UITree.h"

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"

namespace engine::ui {
namespace {

std::vector<UITree::CanvasNodes>& Trees() {
  static std::vector<UITree::CanvasNodes> trees;
  return trees;
}

void AddNodes(GameObject& object, int parent, std::vector<UITree::Node>& nodes) {
  UITree::Node node;
  node.object = &object;
  node.transform = object.transform();
  node.rect = object.rectTransform();
  node.parent = parent;
  // One component can land in several lists, since each role is tested by its own cast; only self
  // controllers and groups exclude each other.
  for (const auto& shared : object.components()) {
    Component* component = shared.get();
    if (component->destroyed()) continue;
    if (auto* graphic = dynamic_cast<Graphic*>(component)) node.graphics.push_back(graphic);
    auto* behaviour = dynamic_cast<const Behaviour*>(component);
    if (auto* element = dynamic_cast<ILayoutElement*>(component)) node.elements.push_back({element, component, behaviour});
    if (auto* controller = dynamic_cast<ILayoutController*>(component)) {
      if (dynamic_cast<ILayoutSelfController*>(component))
        node.selfControllers.push_back({controller, component, behaviour});
      else
        node.groups.push_back({controller, component, behaviour});
    }
    if (auto* watch = dynamic_cast<ILayoutWatch*>(component)) node.watches.push_back({watch, component, behaviour});
  }
  // Children refer to their parent by index, because the recursion grows the vector and may move
  // its nodes.
  int index = static_cast<int>(nodes.size());
  nodes.push_back(std::move(node));
  for (const auto& child : object.transform()->children())
    if (child->activeSelf()) AddNodes(*child, index, nodes);
}

void FindCanvases(GameObject& object, std::vector<UITree::CanvasNodes>& trees) {
  if (!object.activeSelf()) return;
  if (auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->enabled()) {
    UITree::CanvasNodes tree;
    tree.canvas = canvas;
    AddNodes(object, -1, tree.nodes);
    trees.push_back(std::move(tree));
    // The search ends here, so a canvas nested below joins this tree as an ordinary object. Below
    // a disabled canvas the search goes on.
    return;
  }
  for (const auto& child : object.transform()->children()) FindCanvases(*child, trees);
}

}  // namespace

void UITree::Build() {
  auto& trees = Trees();
  // Old nodes go with their remembered placements, so each new node starts with placed false.
  trees.clear();
  auto roots = SceneManager::Roots();
  for (auto& root : roots) FindCanvases(*root, trees);
}

const std::vector<UITree::CanvasNodes>& UITree::Current() {
  std::uint64_t now = Object::lifecycleGeneration();
  if (!valid_ || now != generation_) {
    Build();
    // Building reads only; a generation that moved meanwhile means a later rebuild.
    generation_ = now;
    valid_ = true;
  }
  return Trees();
}

}  // namespace engine::ui
