/*
 * Builds a graphic's mesh in two stages and answers pointer hit tests. UpdateGeometry drives the
 * stages: BuildLocalMesh fills builder_ in the rectangle's own space and lets mesh effects change
 * it, then MapToCanvas derives mesh_ from it with placement and tint. Setters rebuild nothing
 * themselves; a colour or rectangle change leads to both stages, a move or tint change to the
 * second alone. Raycast ignores the mesh and uses the rectangle and the filters.
 */
#include "engine/ui/Graphic.h"

#include <algorithm>
#include <cmath>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/BaseMeshEffect.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"

namespace engine::ui {

Color32 Graphic::ToColor32(Color c) {
  // Clamps first, then rounds to the nearest step: 0.5 becomes 127.5 + 0.5 = 128.
  auto byte = [](float v) { return static_cast<unsigned char>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

void Graphic::set_color(Color color) {
  if (color == color_) return;
  color_ = color;
  SetVerticesDirty();
}

RectTransform* Graphic::rectTransform() const {
  GameObject* object = gameObject();
  return object ? object->rectTransform() : nullptr;
}

Canvas* Graphic::canvas() const {
  Canvas* found = nullptr;
  // The walk goes on to the root and keeps the last match, so with nested canvases the outermost
  // active one is returned.
  for (Transform* t = transform(); t != nullptr; t = t->parent())
    if (auto* c = t->gameObject()->GetComponent<Canvas>(); c && c->isActiveAndEnabled()) found = c;
  return found;
}

// Leaves the vertices clean: the tint is applied in MapToCanvas, so a fade does not run
// OnPopulateMesh or the effects again.
void Graphic::set_tintColor(Color tint) {
  if (tint == tint_) return;
  tint_ = tint;
  tintChanged_ = true;
}

void Graphic::SetVerticesDirty() {
  verticesDirty_ = true;
  auto callbacks = dirtyVerticesCallbacks_;  // a callback may register another
  for (auto& callback : callbacks) FrameLoop::Guarded(callback, "dirty vertices callback");
}

void Graphic::SetLayoutDirty() { CanvasUpdateRegistry::MarkLayoutDirty(); }

void Graphic::SetAllDirty() {
  SetLayoutDirty();
  SetVerticesDirty();
}

void Graphic::RegisterDirtyVerticesCallback(std::function<void()> callback) {
  dirtyVerticesCallbacks_.push_back(std::move(callback));
}

void Graphic::OnEnable() { SetAllDirty(); }
void Graphic::OnDisable() { SetLayoutDirty(); }

void Graphic::OnPopulateMesh(VertexHelper& vh, const Rect& rect) {
  Color32 c = ToColor32(color_);
  vh.AddVert({rect.xMin(), rect.yMin(), 0}, c, {0, 0});
  vh.AddVert({rect.xMin(), rect.yMax(), 0}, c, {0, 1});
  vh.AddVert({rect.xMax(), rect.yMax(), 0}, c, {1, 1});
  vh.AddVert({rect.xMax(), rect.yMin(), 0}, c, {1, 0});
  // Two triangles share the diagonal from the lower left corner (0) to the upper right (2), both
  // in clockwise order.
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
}

void Graphic::BuildLocalMesh(const Rect& rect) {
  builder_.Clear();
  OnPopulateMesh(builder_, rect);
  for (BaseMeshEffect* effect : MeshEffects())
    if (!effect->destroyed() && effect->isActiveAndEnabled())
      FrameLoop::Guarded([&] { effect->ModifyMesh(builder_); }, "mesh effect");
  ++meshRebuildCount_;
}

const std::vector<BaseMeshEffect*>& Graphic::MeshEffects() {
  // The effects on the object change only with its components.
  if (effectsGeneration_ != Object::lifecycleGeneration()) {
    effects_.clear();
    if (GameObject* object = gameObject())
      for (const auto& component : object->components())
        if (auto* effect = dynamic_cast<BaseMeshEffect*>(component.get())) effects_.push_back(effect);
    effectsGeneration_ = Object::lifecycleGeneration();
  }
  return effects_;
}

// Reads builder_ without changing it, so repeated moves and tints start from the untinted local
// mesh and do not add up.
void Graphic::MapToCanvas() {
  const auto& localVertices = builder_.vertices();
  mesh_.indices = builder_.indices();
  mesh_.vertices.resize(localVertices.size());
  const UIAffine& map = placement_.toCanvas;
  bool tinted = !(tint_ == Color{1, 1, 1, 1});
  Color32 tint = ToColor32(tint_);
  // Multiplies two bytes as fractions of 255 with rounding: 200 and 128 give (25600 + 127) / 255 =
  // 100, and a tint of 255 leaves the value as it is.
  auto scale = [](unsigned char c, unsigned char t) { return static_cast<unsigned char>((c * t + 127) / 255); };
  for (std::size_t i = 0; i < localVertices.size(); ++i) {
    const UIVertex& local = localVertices[i];
    UIVertex& placed = mesh_.vertices[i];
    placed = local;
    Vector2 p = map.Apply({local.position.x, local.position.y});
    placed.position = {p.x, p.y, local.position.z};
    if (tinted)
      placed.color = {scale(local.color.r, tint.r), scale(local.color.g, tint.g), scale(local.color.b, tint.b),
                      scale(local.color.a, tint.a)};
  }
  tintChanged_ = false;
}

bool Graphic::UpdateGeometry(const UIPlacement& placement) {
  bool resized = !built_ || !(placement.rect.width == placement_.rect.width &&
                              placement.rect.height == placement_.rect.height && placement.rect.x == placement_.rect.x &&
                              placement.rect.y == placement_.rect.y);
  bool moved = !built_ || !(placement.toCanvas == placement_.toCanvas);
  bool rebuild = verticesDirty_ || resized;
  placement_ = placement;
  if (rebuild) {
    // Cleared before the build, so a change made by an effect during it marks the graphic for the
    // next update.
    verticesDirty_ = false;
    BuildLocalMesh(placement.rect);
  }
  if (rebuild || moved || tintChanged_) MapToCanvas();
  built_ = true;
  return rebuild;
}

bool Graphic::Raycast(Vector2 screenPoint) const {
  if (!PlacementOf(*transform()).Contains(screenPoint)) return false;
  bool groupsDone = false;
  for (Transform* t = transform(); t != nullptr; t = t->parent()) {
    GameObject* object = t->gameObject();
    for (const auto& component : object->components()) {
      auto* filter = dynamic_cast<const ICanvasRaycastFilter*>(component.get());
      if (filter == nullptr || component->destroyed()) continue;
      if (auto* behaviour = dynamic_cast<const Behaviour*>(component.get()); behaviour && !behaviour->isActiveAndEnabled())
        continue;
      bool isGroup = dynamic_cast<const CanvasGroup*>(component.get()) != nullptr;
      // After a group that ignores its parents, further groups are skipped, but other filters such
      // as masks can still veto. The flag is set only after that group's own check.
      if (isGroup && groupsDone) continue;
      if (!filter->IsRaycastLocationValid(screenPoint)) return false;
      if (isGroup && static_cast<const CanvasGroup*>(filter)->ignoreParentGroups()) groupsDone = true;
    }
    // The search ends at the nearest object with a Canvas, after that object's own filters have
    // been asked.
    if (object->GetComponent<Canvas>()) break;
  }
  return true;
}

}  // namespace engine::ui
