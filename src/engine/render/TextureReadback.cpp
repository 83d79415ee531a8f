/*
 * Reads a texture's pixels by drawing it over an offscreen target of the same size and reading
 * that target. Read rejects what the context cannot sample before drawing, and checks for data the
 * driver refused after it. The renderer and the copy material are kept between calls, so later
 * reads reuse them.
 */
#include "engine/render/TextureReadback.h"

#include <string>

#include "engine/Material.h"
#include "engine/Texture2D.h"
#include "engine/render/BuiltinShaders.h"
#include "engine/render/GLTextureFormat.h"
#include "engine/render/RenderContext.h"

namespace engine::render {
namespace {

std::string Describe(const Texture2D& texture) {
  return std::to_string(texture.width()) + " x " + std::to_string(texture.height()) + " " +
         std::string(TextureFormats::Name(texture.format())) + " texture";
}

// The whole target, the texture's row 0 at the bottom.
ui::UIMesh FullQuad(int width, int height) {
  // Positions are in target pixels while uv0 runs from 0 to 1. As both grow from the same corner
  // and the sizes match, each target pixel centre falls on a texel centre.
  ui::UIMesh mesh;
  auto corner = [&](float x, float y) {
    ui::UIVertex vertex;
    vertex.position = {x * static_cast<float>(width), y * static_cast<float>(height), 0};
    vertex.color = {255, 255, 255, 255};
    vertex.uv0 = {x, y};
    return vertex;
  };
  mesh.vertices = {corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
  mesh.indices = {0, 1, 2, 2, 3, 0};
  return mesh;
}

}  // namespace

bool TextureReadback::CanSample(TextureFormat format) const {
  return GLTextureFormat::For(format, renderer_.caps()).CanShow();
}

DecodedImage TextureReadback::Read(const std::shared_ptr<Texture2D>& texture) {
  if (!Object::IsAlive(texture)) throw RenderError("no texture to read back");
  if (!CanSample(texture->format()))
    throw RenderError("this graphics context cannot sample " + std::string(TextureFormats::Name(texture->format())) +
                      " textures");
  const int limit = renderer_.caps().maxTextureSize;
  // Too large a texture would be drawn as a checkerboard, so it is refused here with a clearer
  // reason.
  if (texture->width() > limit || texture->height() > limit)
    throw RenderError("a " + Describe(*texture) + " is larger than this context's " + std::to_string(limit) +
                      " pixels");
  if (!copy_) copy_ = Material::Create(std::string(BuiltinShaders::kCopy));

  const ui::UIMesh quad = FullQuad(texture->width(), texture->height());
  DrawCommand command;
  // The command holds a bare pointer, so quad must outlive the Render call.
  command.mesh = &quad;
  command.texture = texture;
  command.material = copy_;
  // Blending would mix the texels with the cleared target and alter colours wherever alpha is
  // below 255.
  command.blend = false;
  DrawList list;
  list.clearColour = {0, 0, 0, 0};
  list.canvases.push_back({0, {command}});

  RenderTarget target(texture->width(), texture->height());
  renderer_.Render(list, target);
  // Has to follow Render: the cache answers false for a texture it has not uploaded yet. Without
  // this test the checkerboard's pixels would be returned as if they were the texture's.
  if (renderer_.textures().ShowsCheckerboard(*texture))
    throw RenderError("the graphics context refused the data of a " + Describe(*texture));
  return target.ReadPixels();
}

}  // namespace engine::render
