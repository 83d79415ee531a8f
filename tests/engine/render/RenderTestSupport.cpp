/*
 * Supplies the render tests with a shared GL context, a renderer and target for each test, and
 * helpers that build what is drawn. A test makes quads, wraps them in commands, gathers these into
 * a one-canvas list and passes it to Draw, which renders and reads the pixels back. Mesh positions
 * count y from the bottom while image rows run from the top, and PixelAt converts between the two.
 */
#include "RenderTestSupport.h"

#include "engine/Texture2D.h"
#include "support/TestSupport.h"

namespace rendertest {

using engine::Color32;

// The static lives until the program exits, so it outlasts the renderer and target of each
// fixture.
engine::render::HeadlessContext& Context() {
  static engine::render::HeadlessContext context;
  return context;
}

RenderTest::RenderTest() {
  // The context has to be current before the renderer and target are built, since GL calls act on
  // the current context.
  Context().MakeCurrent();
  renderer_ = std::make_unique<engine::render::Renderer>();
  target_ = std::make_unique<engine::render::RenderTarget>(kWidth, kHeight);
}

engine::DecodedImage RenderTest::Draw(const engine::render::DrawList& list) {
  renderer_->Render(list, *target_);
  return target_->ReadPixels();
}

const engine::ui::UIMesh* RenderTest::Quad(float x, float y, float width, float height, Color32 colour,
                                           engine::Rect uv) {
  auto mesh = std::make_unique<engine::ui::UIMesh>();
  // dx and dy are 0 or 1 and pick the same corner of the rectangle and of the uv area.
  auto corner = [&](float dx, float dy) {
    engine::ui::UIVertex v;
    v.position = {x + dx * width, y + dy * height, 0};
    v.color = colour;
    v.uv0 = {uv.x + dx * uv.width, uv.y + dy * uv.height};
    return v;
  };
  // Corners run bottom left, top left, top right, bottom right. The two triangles share the
  // diagonal from corner 0 to corner 2.
  mesh->vertices = {corner(0, 0), corner(0, 1), corner(1, 1), corner(1, 0)};
  mesh->indices = {0, 1, 2, 2, 3, 0};
  // Growing the vector moves the unique_ptrs and not the meshes, so pointers returned earlier stay
  // valid.
  meshes_.push_back(std::move(mesh));
  return meshes_.back().get();
}

engine::render::DrawCommand RenderTest::Command(const engine::ui::UIMesh* mesh,
                                                std::shared_ptr<engine::Texture2D> texture) {
  engine::render::DrawCommand command;
  command.mesh = mesh;
  command.texture = std::move(texture);
  return command;
}

engine::render::DrawList RenderTest::OneCanvas(std::vector<engine::render::DrawCommand> commands, engine::Color clear) {
  engine::render::DrawList list;
  list.clearColour = clear;
  list.canvases.push_back({0, std::move(commands)});
  return list;
}

std::filesystem::path RenderTest::Golden(const std::string& name) const {
  return testsupport::SourceDir() / "tests/engine/render/golden" / (name + ".png");
}

Color32 PixelAt(const engine::DecodedImage& image, int x, int y) {
  // Flips the row: in a 64-pixel-high image y = 0 reads row 63. x and y must lie inside the image,
  // which has four bytes per pixel.
  const std::uint8_t* p = image.pixels.data() + (static_cast<std::size_t>(image.height - 1 - y) * image.width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

std::shared_ptr<engine::Texture2D> PatternTexture(int width, int height) {
  auto texture = engine::Texture2D::Create(width, height, engine::TextureFormat::RGBA32);
  std::vector<Color32> pixels;
  // Integer division sets the steps: at width 8, x = 4 gives 4 * 255 / 7 = 145. The max keeps the
  // divisor from being 0 when a side is one pixel long.
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      pixels.push_back({static_cast<unsigned char>(x * 255 / std::max(1, width - 1)),
                        static_cast<unsigned char>(y * 255 / std::max(1, height - 1)),
                        static_cast<unsigned char>((x + y) % 2 ? 200 : 40), 255});
  texture->SetPixels32(pixels);
  texture->set_filterMode(engine::FilterMode::Point);
  texture->Apply();
  return texture;
}

}  // namespace rendertest
