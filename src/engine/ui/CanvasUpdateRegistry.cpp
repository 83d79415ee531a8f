/*
 * Brings the UI up to date once per frame, working on the trees from UITree::Current() whose root
 * canvas is enabled. PerformUpdate fits the canvases to the screen, runs layout if anything asks
 * for it, and then places every node and updates the graphics that need it. Layout has to come
 * before placement, because placement reads the rectangles that layout has just set. Graphics
 * outside any canvas are collected from the scene roots and updated last. Install ties the pass to
 * the frame loop, behind the input step.
 */
#include "engine/ui/CanvasUpdateRegistry.h"

#include <algorithm>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/Screen.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/Font.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/LayoutInterfaces.h"
#include "engine/ui/LayoutRebuilder.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UITree.h"

namespace engine::ui {
namespace {

// The horizontal axis is completed for the whole tree before the vertical one starts, so a height
// that depends on a width, such as that of wrapped text, is computed from the final width.
void RunLayout(const UITree::CanvasNodes& tree) {
  const auto& nodes = tree.nodes;
  for (int axis : {0, 1}) {
    // Inputs bottom-up (children before parents), then controllers top-down.
    for (auto node = nodes.rbegin(); node != nodes.rend(); ++node)
      for (const auto& element : node->elements)
        if (element.enabled()) {
          if (axis == 0)
            element.item->CalculateLayoutInputHorizontal();
          else
            element.item->CalculateLayoutInputVertical();
        }
    // Within a node, self controllers run before groups, so a group arranges its children inside
    // the size its own object has just taken.
    for (const auto& node : nodes)
      for (const auto* controllers : {&node.selfControllers, &node.groups})
        for (const auto& controller : *controllers)
          if (controller.enabled()) {
            if (axis == 0)
              controller.item->SetLayoutHorizontal();
            else
              controller.item->SetLayoutVertical();
          }
  }
}

// Stops at the first change, since one is enough to rerun layout for all the trees.
bool AnyLayoutChanged(const UITree::CanvasNodes& tree) {
  for (const auto& node : tree.nodes)
    for (const auto& watch : node.watches)
      if (watch.enabled() && watch.item->LayoutChanged()) return true;
  return false;
}

// Lets each enabled watcher remember the settings just applied. ContentSizeFitter, for instance,
// copies its fit modes here, and its LayoutChanged then stays false until one of them differs.
void MarkLayoutsDone(const UITree::CanvasNodes& tree) {
  for (const auto& node : tree.nodes)
    for (const auto& watch : node.watches)
      if (watch.enabled()) watch.item->LayoutDone();
}

// Places every object (again only where it or an ancestor moved) and lets
// each enabled graphic build or map its mesh when it needs to.
void UpdateGraphics(const UITree::CanvasNodes& tree, std::vector<char>& moved, int& depth) {
  const auto& nodes = tree.nodes;
  moved.assign(nodes.size(), 0);
  // Nodes are stored parents first, so the parent's placement and moved flag are already final for
  // this pass when a child reads them.
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& node = nodes[i];
    LocalPlacement local = LocalPlacement::Of(*node.transform, node.rect);
    bool parentMoved = node.parent < 0 || moved[static_cast<std::size_t>(node.parent)];
    if (!node.placed || parentMoved || !(local == node.local)) {
      UIPlacement placement = node.parent < 0 ? PlacementOf(*node.transform)
                                              : PlaceChild(nodes[static_cast<std::size_t>(node.parent)].placement,
                                                           *node.transform, node.rect);
      // A recomputed placement counts as moved only if the result differs, so unchanged graphics
      // and their descendants are not rebuilt for nothing.
      moved[i] = !node.placed || !(placement.rect == node.placement.rect) ||
                 !(placement.toCanvas == node.placement.toCanvas);
      node.placement = placement;
      node.local = local;
      node.placed = true;
    }
    for (Graphic* graphic : node.graphics) {
      if (graphic->destroyed() || !graphic->enabled()) continue;
      if (moved[i] || graphic->NeedsUpdate()) graphic->UpdateGeometry(node.placement);
      // Depth runs on across all canvases in sort order, starting at 1; skipped graphics take no
      // number.
      graphic->set_depth(++depth);
    }
  }
}

// The trees of the enabled root canvases, ascending sortOrder, ties in root order.
std::vector<const UITree::CanvasNodes*> SortedTrees() {
  std::vector<const UITree::CanvasNodes*> sorted;
  for (const auto& tree : UITree::Current())
    if (!tree.canvas->destroyed() && tree.canvas->enabled()) sorted.push_back(&tree);
  std::stable_sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) {
    return a->canvas->sortOrder() < b->canvas->sortOrder();
  });
  return sorted;
}

}  // namespace

std::vector<Canvas*> CanvasUpdateRegistry::RootCanvases() {
  std::vector<Canvas*> canvases;
  for (const auto* tree : SortedTrees()) canvases.push_back(tree->canvas);
  return canvases;
}

void CanvasUpdateRegistry::PerformUpdate() {
  auto trees = SortedTrees();
  // Every canvas must be fitted, so this loop does not stop once the flag is set.
  for (const auto* tree : trees)
    if (tree->canvas->FitToScreen(Screen::width(), Screen::height())) layoutDirty_ = true;
  if (!layoutDirty_)
    for (const auto* tree : trees)
      if (AnyLayoutChanged(*tree)) {
        layoutDirty_ = true;
        break;
      }
  if (layoutDirty_) {
    for (const auto* tree : trees) RunLayout(*tree);
    for (const auto* tree : trees) MarkLayoutsDone(*tree);
    // Cleared after the layout calls, so a MarkLayoutDirty made while they run does not request
    // another pass.
    layoutDirty_ = false;
    ++layoutRebuildCount_;
  }
  // Kept between calls to reuse its memory; UpdateGraphics resets it for each tree.
  static std::vector<char> moved;
  int depth = 0;
  for (const auto* tree : trees) UpdateGraphics(*tree, moved, depth);
  // These have no cached node to compare with, so they are updated on each pass.
  for (Graphic* graphic : SceneGraphics()) graphic->UpdateGeometry(PlacementOf(*graphic->transform()));
  Font::ApplyChangedAtlases();
}

namespace {

// An object with a Canvas ends the descent even when that canvas is disabled, so nothing below it
// counts as a scene graphic.
void GatherSceneGraphics(GameObject& object, std::vector<Graphic*>& found) {
  if (!object.activeInHierarchy() || object.GetComponent<Canvas>() != nullptr) return;
  for (const auto& component : object.components())
    if (auto* graphic = dynamic_cast<Graphic*>(component.get());
        graphic && !graphic->destroyed() && graphic->drawnInScene() && graphic->isActiveAndEnabled())
      found.push_back(graphic);
  for (const auto& child : object.transform()->children()) GatherSceneGraphics(*child, found);
}

}  // namespace

std::vector<Graphic*> CanvasUpdateRegistry::SceneGraphics() {
  std::vector<Graphic*> found;
  auto roots = SceneManager::Roots();
  for (const auto& root : roots) GatherSceneGraphics(*root, found);
  return found;
}

void CanvasUpdateRegistry::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  FrameLoop::AddBeforeRenderHook([] {
    // Input goes first, so changes made by event handlers are laid out and drawn in the same
    // frame.
    EventSystem::ProcessInput();
    PerformUpdate();
  });
}

}  // namespace engine::ui
