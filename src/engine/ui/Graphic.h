#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/Component.h"
#include "engine/Math.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UIVertex.h"
#include "engine/ui/VertexHelper.h"

namespace engine {
class Texture2D;
class Material;
class RectTransform;
}  // namespace engine

namespace engine::ui {

class Canvas;
class BaseMeshEffect;

// A component that may veto a ray cast at a point of the canvas (screen
// pixels, origin at the bottom left): canvas groups, masks, and widgets with
// their own hit shapes.
struct ICanvasRaycastFilter {
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint) const = 0;
};

// Something the UI draws. It builds its mesh in its own rectangle's space
// through a vertex builder (OnPopulateMesh), lets the mesh effects on its
// object rewrite it in component order, and keeps the result mapped to the
// canvas's space for the renderer. The mesh is rebuilt only after
// SetVerticesDirty or a change of its rectangle's size; a move only maps the
// built mesh again.
class Graphic : public Behaviour {
 public:
  Color color() const { return color_; }
  void set_color(Color color);
  bool raycastTarget() const { return raycastTarget_; }
  void set_raycastTarget(bool target) { raycastTarget_ = target; }
  // Whether masks clip this graphic.
  bool maskable() const { return maskable_; }
  void set_maskable(bool maskable) { maskable_ = maskable; }
  const std::shared_ptr<Material>& material() const { return material_; }
  void set_material(std::shared_ptr<Material> material) { material_ = std::move(material); }
  // The texture the mesh samples; none draws with white.
  virtual std::shared_ptr<Texture2D> mainTexture() const { return nullptr; }

  RectTransform* rectTransform() const;
  // The root canvas this graphic is drawn on, or nullptr.
  Canvas* canvas() const;

  // The mesh must be built again before the next draw; notifies the
  // registered callbacks.
  virtual void SetVerticesDirty();
  // Layout must run again before the next mesh pass (a preferred size changed).
  void SetLayoutDirty();
  void SetAllDirty();
  bool verticesDirty() const { return verticesDirty_; }
  void RegisterDirtyVerticesCallback(std::function<void()> callback);

  // Whether the graphic is drawn also where no canvas lies above it, in the
  // scene, whose units are the screen's pixels (particle effects).
  virtual bool drawnInScene() const { return false; }
  // The last built mesh in canvas space, as the renderer draws it.
  const UIMesh& mesh() const { return mesh_; }
  // Builds (when dirty or resized) and maps the mesh for this placement;
  // true when the mesh was built again.
  bool UpdateGeometry(const UIPlacement& placement);
  // Whether UpdateGeometry has work even where the graphic did not move.
  bool NeedsUpdate() const { return verticesDirty_ || tintChanged_ || !built_; }
  const UIPlacement& placement() const { return placement_; }
  // Number of mesh builds by all graphics since the process started.
  static std::uint64_t meshRebuildCount() { return meshRebuildCount_; }

  // Whether a ray at this canvas point stops here: the point lies in the
  // rectangle and no filter on this object or above it vetoes it.
  virtual bool Raycast(Vector2 screenPoint) const;
  // Drawing order within the frame, set by the mesh pass (larger is nearer).
  int depth() const { return depth_; }
  void set_depth(int depth) { depth_ = depth; }

  void OnEnable() override;
  void OnDisable() override;

  // A colour multiplied into the built mesh (selectables' colour tint);
  // changing it maps the mesh again without rebuilding it.
  Color tintColor() const { return tint_; }
  void set_tintColor(Color tint);

  // The colour as vertices carry it.
  static Color32 ToColor32(Color color);

 protected:
  // Fills the vertex builder with this graphic's shape in its rectangle
  // (local space, relative to the pivot). The default is one quad of the colour.
  virtual void OnPopulateMesh(VertexHelper& vh, const Rect& rect);

 private:
  void BuildLocalMesh(const Rect& rect);
  const std::vector<BaseMeshEffect*>& MeshEffects();
  void MapToCanvas();

  Color color_{1, 1, 1, 1};
  bool raycastTarget_ = true;
  bool maskable_ = true;
  std::shared_ptr<Material> material_;
  bool verticesDirty_ = true;
  bool built_ = false;
  bool tintChanged_ = false;
  Color tint_{1, 1, 1, 1};
  int depth_ = 0;
  UIPlacement placement_;
  UIMesh mesh_;
  VertexHelper builder_;  // holds the mesh as built, in local space
  std::vector<BaseMeshEffect*> effects_;
  std::uint64_t effectsGeneration_ = ~0ull;
  std::vector<std::function<void()>> dirtyVerticesCallbacks_;
  static inline std::uint64_t meshRebuildCount_ = 0;
};

}  // namespace engine::ui
