// Graphics, images, masks and mesh effects for scripts.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "engine/Sprite.h"
#include "engine/Texture2D.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EngineUIBindings.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/VertexHelper.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"

namespace qz {

using namespace engine::ui;

namespace {

// Vertex colours travel as {r, g, b, a} from 0 to 1, like every colour.
engine::Color32 ToColor32(engine::Color c) {
  // The clamp comes before the scaling, so a channel outside 0 to 1 saturates instead of wrapping
  // in the cast to a byte. Rounding is to the nearest step: 0.5 becomes 127.5 and is stored as
  // 128, and 1.2 is stored as 255.
  auto byte = [](float channel) { return static_cast<unsigned char>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255)); };
  return {byte(c.r), byte(c.g), byte(c.b), byte(c.a)};
}

// The way back is only as fine as a byte: a channel written as 0.5 was stored as 128 and reads
// back as about 0.502, so scripts should not compare colours for exact equality.
engine::Color ToColor(engine::Color32 c) { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f}; }

// Bounds-checked access behind GetPosition and GetColor, with indices from 0. The reference points
// into the helper's own vertex storage, so it must not be kept across calls that change the mesh;
// both callers copy a field out at once.
const UIVertex& VertexAt(const VertexHelper& vh, int index) {
  // The test for a negative index has to come before the cast below, which would turn -1 into a
  // huge unsigned number. On a cleared helper no index passes, and the script gets a BindingError
  // naming the index and the count.
  if (index < 0 || index >= vh.currentVertCount())
    throw BindingError("VertexHelper: vertex " + std::to_string(index) + " does not exist (" +
                       std::to_string(vh.currentVertCount()) + " vertices)");
  return vh.vertices()[static_cast<std::size_t>(index)];
}

// A mesh that scripts can build and hand to a mesh effect's ModifyMesh.
void RegisterVertexHelper(BindingRegistry& registry) {
  registry.Class<VertexHelper>("Engine.UI.VertexHelper")
      .Constructor()
      .Method("Clear", &VertexHelper::Clear)
      .Method("AddVert",
              [](VertexHelper& vh, engine::Vector3 position, engine::Color color, std::optional<engine::Vector2> uv0) {
                // The colour is narrowed to bytes here, so the mesh holds the rounded value. A
                // script that leaves out uv0 gets a default Vector2 as its texture coordinate.
                vh.AddVert(position, ToColor32(color), uv0.value_or(engine::Vector2{}));
              })
      .Method("AddTriangle", &VertexHelper::AddTriangle)
      .Method("GetPosition", [](const VertexHelper& vh, int index) { return VertexAt(vh, index).position; })
      .Method("GetColor", [](const VertexHelper& vh, int index) { return ToColor(VertexAt(vh, index).color); })
      .Property("currentVertCount", &VertexHelper::currentVertCount)
      .Property("currentIndexCount", &VertexHelper::currentIndexCount);
}

}  // namespace

// Bases are registered ahead of the classes that name them: Graphic before Image and RawImage,
// BaseMeshEffect before Shadow, Shadow before Outline. Keep that order when adding a class.
void RegisterGraphicBindings(BindingRegistry& registry) {
  // SetVerticesDirty is virtual, and a call through its member pointer still dispatches on the
  // object, so a subclass's override runs when a script calls it. The properties given a getter
  // alone (rectTransform, canvas, depth) offer scripts no setter.
  registry.Class<Graphic, engine::Behaviour>("Engine.UI.Graphic")
      .Method("SetVerticesDirty", &Graphic::SetVerticesDirty)
      .Method("SetLayoutDirty", &Graphic::SetLayoutDirty)
      .Method("SetAllDirty", &Graphic::SetAllDirty)
      .Property("color", &Graphic::color, &Graphic::set_color)
      .Property("raycastTarget", &Graphic::raycastTarget, &Graphic::set_raycastTarget)
      .Property("maskable", &Graphic::maskable, &Graphic::set_maskable)
      .Property("rectTransform", &Graphic::rectTransform)
      .Property("canvas", &Graphic::canvas)
      .Property("depth", &Graphic::depth);
  // Setters go through the same checks as C++ callers: a fillAmount of 1.5 is clamped to 1 and a
  // pixelsPerUnitMultiplier of 0 is raised to 0.01. The sprite travels as a shared pointer, moved
  // into the image by the setter.
  registry.Class<Image, Graphic>("Engine.UI.Image")
      .Method("SetNativeSize", &Image::SetNativeSize)
      .Property("sprite", [](const Image& i) { return i.sprite(); },
                [](Image& i, std::shared_ptr<engine::Sprite> sprite) { i.set_sprite(std::move(sprite)); })
      .Property("type", &Image::type, &Image::set_type)
      .Property("fillMethod", &Image::fillMethod, &Image::set_fillMethod)
      .Property("fillAmount", &Image::fillAmount, &Image::set_fillAmount)
      .Property("fillClockwise", &Image::fillClockwise, &Image::set_fillClockwise)
      .Property("fillOrigin", &Image::fillOrigin, &Image::set_fillOrigin)
      .Property("fillCenter", &Image::fillCenter, &Image::set_fillCenter)
      .Property("preserveAspect", &Image::preserveAspect, &Image::set_preserveAspect)
      .Property("pixelsPerUnitMultiplier", &Image::pixelsPerUnitMultiplier, &Image::set_pixelsPerUnitMultiplier)
      .Property("preferredWidth", [](const Image& i) { return i.preferredWidth(); })
      .Property("preferredHeight", [](const Image& i) { return i.preferredHeight(); });
  registry.Class<RawImage, Graphic>("Engine.UI.RawImage")
      .Method("SetNativeSize", &RawImage::SetNativeSize)
      .Property("texture", [](const RawImage& r) { return r.texture(); },
                [](RawImage& r, std::shared_ptr<engine::Texture2D> texture) { r.set_texture(std::move(texture)); })
      .Property("uvRect", &RawImage::uvRect, &RawImage::set_uvRect);
  registry.Class<Mask, engine::Behaviour>("Engine.UI.Mask")
      .Property("showMaskGraphic", &Mask::showMaskGraphic, &Mask::set_showMaskGraphic)
      .Property("graphic", &Mask::graphic);
  // No members of its own are bound; scripts use it through what its base Behaviour offers.
  registry.Class<RectMask2D, engine::Behaviour>("Engine.UI.RectMask2D");
  RegisterVertexHelper(registry);
  registry.Class<BaseMeshEffect, engine::Behaviour>("Engine.UI.BaseMeshEffect").Property("graphic", &BaseMeshEffect::graphic);
  registry.Class<Shadow, BaseMeshEffect>("Engine.UI.Shadow")
      .Property("useGraphicAlpha", &Shadow::useGraphicAlpha, &Shadow::set_useGraphicAlpha)
      .Property("effectColor", &Shadow::effectColor, &Shadow::set_effectColor)
      .Property("effectDistance", &Shadow::effectDistance, &Shadow::set_effectDistance);
  // Colour, distance and alpha settings come from the Shadow binding, so nothing is repeated here.
  registry.Class<Outline, Shadow>("Engine.UI.Outline");

  // Enumerations nested in a class's name come after the class.
  registry.Enum<Image::Type>("Engine.UI.Image.Type")
      .Value("Simple", Image::Type::Simple).Value("Sliced", Image::Type::Sliced)
      .Value("Tiled", Image::Type::Tiled).Value("Filled", Image::Type::Filled);
  // Only the fill method gets an enumeration here. What fillOrigin selects depends on the method:
  // one of two sides for the linear fills, one of four corners or sides for the radial ones.
  registry.Enum<Image::FillMethod>("Engine.UI.Image.FillMethod")
      .Value("Horizontal", Image::FillMethod::Horizontal).Value("Vertical", Image::FillMethod::Vertical)
      .Value("Radial90", Image::FillMethod::Radial90).Value("Radial180", Image::FillMethod::Radial180)
      .Value("Radial360", Image::FillMethod::Radial360);

  // The names given here repeat the class names registered above, so a renamed class must be
  // changed in both places.
  ComponentTypes::Register<Image>("Engine.UI.Image");
  ComponentTypes::Register<RawImage>("Engine.UI.RawImage");
  ComponentTypes::Register<Mask>("Engine.UI.Mask");
  ComponentTypes::Register<RectMask2D>("Engine.UI.RectMask2D");
  ComponentTypes::Register<Shadow>("Engine.UI.Shadow");
  ComponentTypes::Register<Outline>("Engine.UI.Outline");
  // Graphic is added by hand rather than through Register: its entry carries a null second member
  // and a lookup that returns whatever GetComponent<Graphic> finds on the object.
  ComponentTypes::Add({"Engine.UI.Graphic", nullptr, [](engine::GameObject& o) -> engine::Component* {
                         return o.GetComponent<Graphic>();
                       }});
}

}  // namespace qz
