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

namespace engine::ui {
namespace {

void FindCanvases(GameObject& object, std::vector<Canvas*>& found) {
  if (!object.activeInHierarchy()) return;
  if (auto* canvas = object.GetComponent<Canvas>(); canvas && canvas->isActiveAndEnabled()) {
    found.push_back(canvas);
    return;
  }
  for (const auto& child : object.transform()->children()) FindCanvases(*child, found);
}

template <class Visit>
void ForEachLive(GameObject& object, Visit visit) {
  for (const auto& component : object.components()) {
    if (component->destroyed()) continue;
    if (auto* behaviour = dynamic_cast<Behaviour*>(component.get()); behaviour && !behaviour->isActiveAndEnabled())
      continue;
    visit(*component);
  }
}

bool AnyLayoutChanged(GameObject& object) {
  if (!object.activeInHierarchy()) return false;
  bool changed = false;
  ForEachLive(object, [&](Component& component) {
    if (auto* watch = dynamic_cast<ILayoutWatch*>(&component); watch && watch->LayoutChanged()) changed = true;
  });
  if (changed) return true;
  for (const auto& child : object.transform()->children())
    if (AnyLayoutChanged(*child)) return true;
  return false;
}

void MarkLayoutsDone(GameObject& object) {
  if (!object.activeInHierarchy()) return;
  ForEachLive(object, [](Component& component) {
    if (auto* watch = dynamic_cast<ILayoutWatch*>(&component)) watch->LayoutDone();
  });
  for (const auto& child : object.transform()->children()) MarkLayoutsDone(*child);
}

void UpdateGraphics(GameObject& object, const UIPlacement& placement, int& depth) {
  if (!object.activeInHierarchy()) return;
  for (const auto& component : object.components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    if (graphic == nullptr || graphic->destroyed() || !graphic->isActiveAndEnabled()) continue;
    graphic->UpdateGeometry(placement);
    graphic->set_depth(++depth);
  }
  for (const auto& child : object.transform()->children())
    UpdateGraphics(*child, PlaceChild(placement, *child->transform()), depth);
}

}  // namespace

std::vector<Canvas*> CanvasUpdateRegistry::RootCanvases() {
  std::vector<Canvas*> canvases;
  auto roots = SceneManager::Roots();
  for (auto& root : roots) FindCanvases(*root, canvases);
  std::stable_sort(canvases.begin(), canvases.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder() < b->sortOrder(); });
  return canvases;
}

void CanvasUpdateRegistry::PerformUpdate() {
  auto canvases = RootCanvases();
  for (Canvas* canvas : canvases)
    if (canvas->FitToScreen(Screen::width(), Screen::height())) layoutDirty_ = true;
  if (!layoutDirty_)
    for (Canvas* canvas : canvases)
      if (AnyLayoutChanged(*canvas->gameObject())) {
        layoutDirty_ = true;
        break;
      }
  if (layoutDirty_) {
    for (Canvas* canvas : canvases) LayoutRebuilder::Rebuild(*canvas->transform());
    for (Canvas* canvas : canvases) MarkLayoutsDone(*canvas->gameObject());
    layoutDirty_ = false;
    ++layoutRebuildCount_;
  }
  int depth = 0;
  for (Canvas* canvas : canvases) UpdateGraphics(*canvas->gameObject(), PlacementOf(*canvas->transform()), depth);
  Font::ApplyChangedAtlases();
}

void CanvasUpdateRegistry::Install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  FrameLoop::AddBeforeRenderHook([] {
    EventSystem::ProcessInput();
    PerformUpdate();
  });
}

}  // namespace engine::ui
