// What scripts see of the atlas maker: a request's callback receives the
// atlas width, height, format code, pixel bytes and rectangle table.
#include "lua/binding/Binding.h"
#include "sprites/Jmp.h"
#include "sprites/JmpAtlasMaker.h"

namespace qz {

namespace {

JmpAtlasMaker::AtlasCallback FromLua(LuaFunctionRef function) {
  if (!function) return {};
  return [function](int width, int height, int format, const std::vector<std::uint8_t>& rawData,
                    std::shared_ptr<const AtlasRectTable> rects) {
    function.Call(width, height, format, Bytes(rawData), std::const_pointer_cast<AtlasRectTable>(rects));
  };
}

}  // namespace

void RegisterJmpAtlasMakerBindings(BindingRegistry& registry) {
  registry.Class<JmpAtlasMaker, engine::Behaviour>("JmpAtlasMaker")
      .StaticProperty("instance", [] { return JmpAtlasMaker::instance(); })
      .Method("GenerateAtlas",
              [](std::shared_ptr<Jmp> jmp, std::optional<ColorTable> table, LuaFunctionRef callback,
                 std::optional<std::vector<int>> actions) {
                JmpAtlasMaker::GenerateAtlas(std::move(jmp), table, FromLua(std::move(callback)), actions);
              })
      // The delegate constructor: the function itself stands for the callback.
      .Method("JmpAtlasMaker_AtlasCallback", [](LuaFunctionRef function) { return function; });
}

}  // namespace qz
