#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/GraphicsCaps.h"
#include "engine/render/RenderTarget.h"
#include "engine/render/ShaderProgram.h"
#include "engine/render/TextureCache.h"

namespace engine::render {

// What one frame cost.
struct FrameStats {
  int drawCalls = 0;
  int commands = 0;  // draw commands with a mesh
  std::size_t vertices = 0;
};

// Draws a DrawList into a render target exactly as given: canvases in their
// order, commands in theirs, meshes as built. Consecutive commands with the
// same texture, material, clipping, stencil state and colour writing share one
// draw call. Vertex colours carry the canvas-group alpha; blending keeps the
// target's alpha correct (source-over for colour and coverage). Main thread,
// with the context current.
class Renderer {
 public:
  // Reads the capabilities of the current context.
  Renderer();
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  FrameStats Render(const DrawList& list, const RenderTarget& target);

  const GraphicsCaps& caps() const { return caps_; }
  TextureCache& textures() { return textures_; }
  const FrameStats& lastFrame() const { return lastFrame_; }

 private:
  struct BatchState {
    const Texture2D* texture = nullptr;
    const Material* material = nullptr;
    std::optional<PixelRect> scissor;
    StencilOp stencilOp = StencilOp::None;
    std::uint8_t stencilLevel = 0;
    bool writeColour = true;
    bool blend = true;
    friend bool operator==(const BatchState&, const BatchState&) = default;
  };
  struct Batch {
    BatchState state;
    std::shared_ptr<Texture2D> texture;
    std::shared_ptr<Material> material;
    std::size_t firstIndex = 0;
    std::size_t indexCount = 0;
  };

  void BuildBatches(const DrawList& list);
  bool AppendMesh(const DrawCommand& command);
  void UploadGeometry();
  void Draw(const Batch& batch, const RenderTarget& target);
  const ShaderProgram& ProgramFor(const Material* material);

  GraphicsCaps caps_;
  TextureCache textures_;
  std::map<std::string, std::unique_ptr<ShaderProgram>, std::less<>> programs_;
  std::set<std::string, std::less<>> unknownShaders_;
  unsigned vertexArray_ = 0, vertexBuffer_ = 0, indexBuffer_ = 0;
  std::vector<ui::UIVertex> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<Batch> batches_;
  FrameStats lastFrame_;
};

}  // namespace engine::render
