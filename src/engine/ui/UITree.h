#pragma once

#include <cstdint>
#include <vector>

#include "engine/Component.h"
#include "engine/ui/UIGeometry.h"

namespace engine {
class GameObject;
class Transform;
class RectTransform;
}  // namespace engine

namespace engine::ui {

class Canvas;
class Graphic;
struct ILayoutElement;
struct ILayoutController;
struct ILayoutWatch;

// The active root canvases and their active objects in hierarchy order
// (parents before children), with each object's UI components sorted by
// role. Built again only when the engine's lifecycle generation says that
// objects, components, activation or the hierarchy changed, so that the
// frame's UI pass walks plain arrays. Components' enabled flags are read at
// use (enabling one does not rebuild the tree).
class UITree {
 public:
  template <class T>
  struct Part {
    T* item;
    const Component* component;
    const Behaviour* behaviour;  // component as a behaviour, or nullptr
    bool enabled() const { return !component->destroyed() && (behaviour == nullptr || behaviour->enabled()); }
  };
  struct Node {
    GameObject* object = nullptr;
    Transform* transform = nullptr;
    const RectTransform* rect = nullptr;  // transform as a RectTransform, or nullptr
    int parent = -1;  // index in the canvas's nodes; -1 for the canvas itself
    std::vector<Graphic*> graphics;
    std::vector<Part<ILayoutElement>> elements;
    std::vector<Part<ILayoutController>> selfControllers;
    std::vector<Part<ILayoutController>> groups;
    std::vector<Part<ILayoutWatch>> watches;
    // The mesh pass's memory of where the object was last placed.
    mutable UIPlacement placement;
    mutable LocalPlacement local;
    mutable bool placed = false;
  };
  struct CanvasNodes {
    Canvas* canvas = nullptr;
    std::vector<Node> nodes;
  };

  // The tree for the current scene, in root order (not sorted).
  static const std::vector<CanvasNodes>& Current();
  // Forces a rebuild at the next use (a canvas was switched on or off).
  static void Invalidate() { valid_ = false; }

 private:
  static void Build();
  static inline bool valid_ = false;
  static inline std::uint64_t generation_ = 0;
};

}  // namespace engine::ui
