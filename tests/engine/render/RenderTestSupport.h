#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/ImageCodec.h"
#include "engine/render/DrawList.h"
#include "engine/render/HeadlessContext.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"

namespace rendertest {

// One headless context for the whole test program, made on first use.
engine::render::HeadlessContext& Context();

// A renderer and a small offscreen target on the shared context.
class RenderTest : public ::testing::Test {
 protected:
  static constexpr int kWidth = 64;
  static constexpr int kHeight = 64;

  RenderTest();

  // Draws the list and reads the frame back (rows from the top down).
  engine::DecodedImage Draw(const engine::render::DrawList& list);
  // A mesh kept alive for the test (commands hold plain pointers to meshes).
  const engine::ui::UIMesh* Quad(float x, float y, float width, float height,
                                 engine::Color32 colour = {255, 255, 255, 255}, engine::Rect uv = {0, 0, 1, 1});
  engine::render::DrawCommand Command(const engine::ui::UIMesh* mesh,
                                      std::shared_ptr<engine::Texture2D> texture = nullptr);
  engine::render::DrawList OneCanvas(std::vector<engine::render::DrawCommand> commands,
                                     engine::Color clear = {0, 0, 0, 1});
  std::filesystem::path Golden(const std::string& name) const;

  std::unique_ptr<engine::render::Renderer> renderer_;
  std::unique_ptr<engine::render::RenderTarget> target_;
  std::vector<std::unique_ptr<engine::ui::UIMesh>> meshes_;
};

// The colour of one pixel of a read-back frame; y counts from the bottom, as
// mesh positions do.
engine::Color32 PixelAt(const engine::DecodedImage& image, int x, int y);

// An RGBA32 texture with point filtering: red grows to the right, green
// upwards, blue alternates between neighbours.
std::shared_ptr<engine::Texture2D> PatternTexture(int width, int height);

}  // namespace rendertest
