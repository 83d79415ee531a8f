#pragma once

#include <memory>

#include "engine/ImageCodec.h"
#include "engine/render/Renderer.h"

namespace engine {
class Texture2D;
}

namespace engine::render {

// Reads engine textures back as the current context samples them: a texture
// is drawn texel for texel into an offscreen target of its size, without
// blending, and the target's colour is read. So a block-compressed texture
// comes back as this context decodes it. Main thread, context current.
class TextureReadback {
 public:
  TextureReadback() = default;

  // The texture's level 0 as RGBA32, rows from the top down (as PNG files
  // hold them; the texture's row 0 is the last). A texture without a mip
  // chain gives exactly its texels with point or bilinear filtering. Throws
  // RenderError saying why when the context cannot sample it (its format,
  // its size, or data the driver refused).
  DecodedImage Read(const std::shared_ptr<Texture2D>& texture);

  // Whether the context can sample textures of that format at all.
  bool CanSample(TextureFormat format) const;
  const GraphicsCaps& caps() const { return renderer_.caps(); }

 private:
  Renderer renderer_;
  std::shared_ptr<Material> copy_;
};

}  // namespace engine::render
