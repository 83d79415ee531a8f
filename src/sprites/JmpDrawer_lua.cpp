// What scripts see of the character drawer.
#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/Transform.h"
#include "engine/ui/RawImage.h"
#include "lua/binding/Binding.h"
#include "sprites/JmpDrawer.h"

namespace qz {

namespace {

// A plain cast would wrap silently: 70000 would become picture 4464. Values from 0 to 65535 pass,
// and others raise an error.
std::uint16_t PicId(int value) {
  if (value < 0 || value > 0xFFFF) throw BindingError("JmpDrawer.GenerateAndDraw: picture id " + std::to_string(value) + " is not 16-bit");
  return static_cast<std::uint16_t>(value);
}

}  // namespace

// Draw is bound twice because a default argument is not part of a C++ function's type, so the
// binding needs a separate form without mirror.
void RegisterJmpDrawerBindings(BindingRegistry& registry) {
  registry.Class<JmpDrawer, engine::Behaviour>("JmpDrawer")
      // The drawer on a scene object, or nil (scripts have no generic GetComponent).
      .Method("GetComponent", [](engine::GameObject* object) { return object ? object->GetComponent<JmpDrawer>() : nullptr; })
      // A new UI object under parent with a raw image and a drawer (scripts
      // cannot add components themselves), scaled evenly.
      .Method("Create", [](engine::Transform* parent, std::string name, float scale) {
        auto object = engine::GameObject::Create(std::move(name), parent, true);
        // Draw keeps the size of this scale and multiplies each frame's offset by it: at scale 2
        // an offset of 10 moves the picture by 20.
        object->transform()->set_localScale({scale, scale, 1});
        // The raw image goes on first, because JmpDrawer::Awake looks for it on the object.
        auto* widget = object->AddComponent<engine::ui::RawImage>();
        widget->set_raycastTarget(false);
        return object->AddComponent<JmpDrawer>();
      })
      .Method("Draw", [](JmpDrawer& d, int a, int f) { return d.Draw(a, f); },
              [](JmpDrawer& d, int a, int f, bool mirror) { return d.Draw(a, f, mirror); })
      .Method("DrawSpecial",
              [](JmpDrawer& d, std::shared_ptr<engine::Texture2D> texture, int width, int height,
                 std::shared_ptr<AtlasRectTable> rects) { d.DrawSpecial(std::move(texture), width, height, std::move(rects)); })
      .Method("DrawDefault", &JmpDrawer::DrawDefault)
      .Method("GenerateAndDraw",
              [](JmpDrawer& d, int body, int hair, int helm, int wrist, int boots, int clothes, int equip, int weapon, int cape,
                 int tint1, int tint2, int tint3, int tint4, int tint5, std::optional<std::vector<int>> actions) {
                // PicId throws while the arguments are still being evaluated, so a bad id leaves
                // the drawer as it was. Tints go through unchecked.
                d.GenerateAndDraw(PicId(body), PicId(hair), PicId(helm), PicId(wrist), PicId(boots), PicId(clothes),
                                  PicId(equip), PicId(weapon), PicId(cape), tint1, tint2, tint3, tint4, tint5, actions);
              })
      .Method("GetFrameCount", &JmpDrawer::GetFrameCount)
      .Method("GetHeight", &JmpDrawer::GetHeight)
      .Method("Disable", &JmpDrawer::Disable)
      .Property("rawImage", &JmpDrawer::rawImage, [](JmpDrawer& d, engine::ui::RawImage* widget) { d.set_rawImage(widget); })
      .Property("atlas", [](const JmpDrawer& d) { return d.atlas(); },
                [](JmpDrawer& d, std::shared_ptr<engine::Texture2D> texture) { d.set_atlas(std::move(texture)); })
      .Property("luaListener",
                [](const JmpDrawer& d) {
                  // The pointer form of any_cast gives null instead of throwing when no listener
                  // was ever set; the script then gets an empty reference.
                  const auto* function = std::any_cast<LuaFunctionRef>(&d.luaListenerTag);
                  return function ? *function : LuaFunctionRef();
                },
                [](JmpDrawer& d, LuaFunctionRef function) {
                  // Both members must be set together: calls go through luaListener, but the
                  // script's function cannot be got back out of its lambda, so the getter reads
                  // the tag. An empty function empties luaListener, which CallListener then skips.
                  d.luaListenerTag = function;
                  d.luaListener = function ? std::function<void()>([function] { function.Call(); }) : std::function<void()>();
                })
      .Field("offsetX", &JmpDrawer::offsetX, Access::ReadWrite)
      .Field("offsetY", &JmpDrawer::offsetY, Access::ReadWrite)
      .PlainProperty("active", &JmpDrawer::active)
      .Property("color", [](const JmpDrawer& d) { return std::vector<float>{d.color().r, d.color().g, d.color().b, d.color().a}; },
                [](JmpDrawer& d, const std::vector<float>& rgba) {
                  // Alpha is optional: {1, 0.5, 0} is set with alpha 1. Values past the fourth are
                  // ignored.
                  if (rgba.size() < 3) throw BindingError("JmpDrawer.color: {r, g, b[, a]} expected");
                  d.set_color({rgba[0], rgba[1], rgba[2], rgba.size() > 3 ? rgba[3] : 1.0f});
                });
}

}  // namespace qz
