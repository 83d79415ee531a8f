/*
 * Turns the scene's graphics and the object tree under each root canvas into draw commands. Walk
 * goes depth first and emits an object's own graphics before its children. Alpha, clip and stencil
 * level travel down by value, so one branch cannot disturb its siblings. A mask puts a write
 * command before its subtree and an erase command after it. Commands point at the meshes of the
 * graphics, so those must outlive the list.
 */
#include "engine/ui/CanvasDrawList.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Mask.h"

namespace engine::ui {
namespace {

using render::DrawCommand;
using render::PixelRect;
using render::StencilOp;

PixelRect ToPixels(const Rect& r) {
  // Edges round outwards so that partly covered pixels are kept: 10.2 to 20.5 becomes 10 to 21, a
  // width of 11.
  int x0 = static_cast<int>(std::floor(r.xMin())), y0 = static_cast<int>(std::floor(r.yMin()));
  int x1 = static_cast<int>(std::ceil(r.xMax())), y1 = static_cast<int>(std::ceil(r.yMax()));
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

PixelRect Intersect(const PixelRect& a, const PixelRect& b) {
  // Rectangles that do not meet get a size of 0 instead of a negative one, which Outside treats as
  // hiding everything.
  int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  int x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool Outside(const Rect& bounds, const PixelRect& clip) {
  return clip.width == 0 || clip.height == 0 || bounds.xMax() <= clip.x || bounds.xMin() >= clip.x + clip.width ||
         bounds.yMax() <= clip.y || bounds.yMin() >= clip.y + clip.height;
}

struct WalkState {
  float alpha = 1;
  std::optional<PixelRect> clip;
  std::uint8_t stencilLevel = 0;
};

DrawCommand CommandFor(const Graphic& graphic, const WalkState& state) {
  DrawCommand command;
  command.mesh = &graphic.mesh();
  command.texture = graphic.mainTexture();
  command.material = graphic.material();
  command.alpha = state.alpha;
  // A graphic that is not maskable escapes both clip and stencil but still takes the inherited
  // alpha.
  if (graphic.maskable()) {
    command.scissor = state.clip;
    if (state.stencilLevel > 0) {
      command.stencilOp = StencilOp::TestEqual;
      command.stencilLevel = state.stencilLevel;
    }
  }
  return command;
}

bool Visible(const Graphic& graphic, const WalkState& state) {
  if (graphic.mesh().empty()) return false;
  return !(graphic.maskable() && state.clip && Outside(graphic.placement().CanvasBounds(), *state.clip));
}

void Walk(GameObject& object, WalkState state, std::vector<DrawCommand>& commands) {
  if (!object.activeInHierarchy()) return;
  if (auto* group = object.GetComponent<CanvasGroup>(); group && group->isActiveAndEnabled())
    state.alpha = group->ignoreParentGroups() ? group->alpha() : state.alpha * group->alpha();

  const Graphic* maskGraphic = nullptr;
  // The level is kept in 8 bits, so at 255 a further mask is not applied and its graphic is drawn
  // like an ordinary one.
  if (auto* mask = object.GetComponent<Mask>(); mask && mask->MaskEnabled() && state.stencilLevel < 255) {
    maskGraphic = mask->graphic();
    DrawCommand write = CommandFor(*maskGraphic, state);
    write.stencilOp = StencilOp::WriteMask;
    // An outermost mask writes level 1 and one nested in it level 2; the children are then tested
    // against that level.
    write.stencilLevel = static_cast<std::uint8_t>(state.stencilLevel + 1);
    write.writeColour = mask->showMaskGraphic();
    commands.push_back(write);
  }
  for (const auto& component : object.components()) {
    auto* graphic = dynamic_cast<Graphic*>(component.get());
    // The mask's graphic already has its write command, so it is skipped here to avoid drawing it
    // twice.
    if (graphic == nullptr || graphic == maskGraphic || graphic->destroyed() || !graphic->isActiveAndEnabled()) continue;
    if (Visible(*graphic, state)) commands.push_back(CommandFor(*graphic, state));
  }

  // The new clip and level apply to the children only; the object's own graphics used the outer
  // state.
  WalkState inner = state;
  if (auto* rectMask = object.GetComponent<RectMask2D>(); rectMask && rectMask->isActiveAndEnabled()) {
    PixelRect own = ToPixels(rectMask->canvasRect());
    inner.clip = state.clip ? Intersect(*state.clip, own) : own;
  }
  if (maskGraphic) inner.stencilLevel = static_cast<std::uint8_t>(state.stencilLevel + 1);
  for (const auto& child : object.transform()->children()) Walk(*child, inner, commands);

  if (maskGraphic) {
    // Built from the same state as the write command, so it has the same scissor, and emitted
    // after the children, which still need the mask.
    DrawCommand erase = CommandFor(*maskGraphic, state);
    erase.stencilOp = StencilOp::EraseMask;
    erase.stencilLevel = static_cast<std::uint8_t>(state.stencilLevel + 1);
    erase.writeColour = false;
    commands.push_back(erase);
  }
}

}  // namespace

render::DrawList CanvasDrawList::Build() {
  render::DrawList list;
  // The scene's own graphics first, beneath every canvas.
  render::CanvasDraws scene;
  // The lowest possible order keeps the scene beneath canvases with a negative order, such as
  // -100.
  scene.sortOrder = std::numeric_limits<int>::min();
  for (Graphic* graphic : CanvasUpdateRegistry::SceneGraphics())
    if (!graphic->mesh().empty()) scene.commands.push_back(CommandFor(*graphic, {}));
  if (!scene.commands.empty()) list.canvases.push_back(std::move(scene));
  for (Canvas* canvas : CanvasUpdateRegistry::RootCanvases()) {
    render::CanvasDraws draws;
    draws.sortOrder = canvas->sortOrder();
    Walk(*canvas->gameObject(), {}, draws.commands);
    list.canvases.push_back(std::move(draws));
  }
  return list;
}

}  // namespace engine::ui
