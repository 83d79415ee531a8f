// What scripts see of the texture pool.
#include "engine/Texture2D.h"
#include "lua/binding/Binding.h"
#include "textures/TexturePool.h"

namespace qz {

// The pool is static, so the methods take no pool object. An empty texture is accepted by Get as
// "nothing to reuse" and ignored by Recycle.
void RegisterTexturePoolBindings(BindingRegistry& registry) {
  registry.Class<TexturePool>("TexturePool")
      .Method("Get",
              [](std::shared_ptr<engine::Texture2D> texture, int width, int height, int format) {
                // Scripts give the format as a number; an unknown code raises the error before the
                // pool is touched.
                const auto known = engine::TextureFormats::FromCode(format);
                if (!known) throw BindingError("TexturePool.Get: unknown texture format " + std::to_string(format));
                return TexturePool::Get(std::move(texture), width, height, *known);
              })
      .Method("Recycle", [](std::shared_ptr<engine::Texture2D> texture) { TexturePool::Recycle(texture); })
      .Method("Clear", [] { TexturePool::Clear(); });
}

}  // namespace qz
