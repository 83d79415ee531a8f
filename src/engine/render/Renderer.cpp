/*
 * Turns a DrawList into OpenGL calls. Render clears the target, BuildBatches copies the meshes
 * into one shared vertex and index list and joins neighbouring commands of equal state,
 * UploadGeometry sends both lists to the GPU, and Draw issues one call for each batch. Shader
 * programs are compiled on first use and kept by name. The lists are rebuilt for each frame, so a
 * batch's index range is valid only until the next BuildBatches.
 */
#include "engine/render/Renderer.h"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/Debug.h"
#include "engine/Material.h"
#include "engine/render/BuiltinShaders.h"

namespace engine::render {
namespace {

// Records the layout in the bound vertex array, for the buffer bound to GL_ARRAY_BUFFER at the
// time, so both must be bound first. ShaderProgram assigns no attribute locations; the vertex
// shader itself has to use 0 to 3 in this order.
void SetUpVertexLayout() {
  constexpr auto stride = static_cast<GLsizei>(sizeof(ui::UIVertex));
  auto at = [](std::size_t offset) { return reinterpret_cast<const void*>(offset); };
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, at(offsetof(ui::UIVertex, position)));
  glEnableVertexAttribArray(1);
  // Normalised: the colour bytes 0 to 255 reach the shader as 0.0 to 1.0.
  glVertexAttribPointer(1, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, at(offsetof(ui::UIVertex, color)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ui::UIVertex, uv0)));
  glEnableVertexAttribArray(3);
  glVertexAttribPointer(3, 2, GL_FLOAT, GL_FALSE, stride, at(offsetof(ui::UIVertex, uv1)));
}

// A mask raises the level inside its parent mask (level - 1) and its end
// lowers it again; clipped graphics draw where the level is theirs.
void ApplyStencil(StencilOp op, std::uint8_t level) {
  if (op == StencilOp::None) {
    glDisable(GL_STENCIL_TEST);
    return;
  }
  glEnable(GL_STENCIL_TEST);
  switch (op) {
    case StencilOp::WriteMask:
      // A level 1 mask passes where the stencil is 0 and raises it to 1; a level 2 mask inside it
      // passes at 1 and raises that to 2. The max keeps level 0 from wrapping to -1.
      glStencilFunc(GL_EQUAL, std::max(level, std::uint8_t{1}) - 1, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_INCR);
      break;
    case StencilOp::TestEqual:
      glStencilFunc(GL_EQUAL, level, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
      break;
    case StencilOp::EraseMask:
      // Undoes WriteMask of the same level: where the mesh covers pixels at 2, level 2 puts them
      // back to 1 and the parent mask applies again.
      glStencilFunc(GL_EQUAL, level, 0xFF);
      glStencilOp(GL_KEEP, GL_KEEP, GL_DECR);
      break;
    case StencilOp::None:
      break;
  }
}

void ApplyScissor(const std::optional<PixelRect>& scissor) {
  if (!scissor) {
    glDisable(GL_SCISSOR_TEST);
    return;
  }
  glEnable(GL_SCISSOR_TEST);
  // glScissor rejects a negative size and would keep the previous box; a size of 0 clips
  // everything away instead.
  glScissor(scissor->x, scissor->y, std::max(scissor->width, 0), std::max(scissor->height, 0));
}

// Rounds to the nearest step, so 255 at 0.5 gives 128; the clamp holds factors below 0 or above 1
// within a byte.
std::uint8_t ScaleAlpha(std::uint8_t alpha, float factor) {
  return static_cast<std::uint8_t>(std::clamp(std::lround(static_cast<float>(alpha) * factor), 0L, 255L));
}

}  // namespace

// caps_ is declared before textures_, so it is already filled when the texture cache receives it.
Renderer::Renderer() : caps_(GraphicsCaps::Query()), textures_(caps_) {
  glGenVertexArrays(1, &vertexArray_);
  glGenBuffers(1, &vertexBuffer_);
  glGenBuffers(1, &indexBuffer_);
  // The vertex array must be bound first, because it remembers the index buffer binding and the
  // attribute layout made while it is bound.
  glBindVertexArray(vertexArray_);
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, indexBuffer_);
  SetUpVertexLayout();
  glBindVertexArray(0);
  ProgramFor(nullptr);  // a broken default shader shows at once
}

Renderer::~Renderer() {
  // Deleting programs needs the context, which must therefore still be current when the renderer
  // is destroyed.
  programs_.clear();
  glDeleteBuffers(1, &vertexBuffer_);
  glDeleteBuffers(1, &indexBuffer_);
  glDeleteVertexArrays(1, &vertexArray_);
}

FrameStats Renderer::Render(const DrawList& list, const RenderTarget& target) {
  textures_.ReleaseUnused();
  lastFrame_ = {};
  target.Bind();
  // glClear obeys the scissor box and the write masks, so these are reset first; otherwise
  // leftover state could keep part of the target from being cleared.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glStencilMask(0xFF);
  glClearColor(list.clearColour.r, list.clearColour.g, list.clearColour.b, list.clearColour.a);
  glClearStencil(0);
  glClear(GL_COLOR_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);

  BuildBatches(list);
  if (!batches_.empty()) {
    glBindVertexArray(vertexArray_);
    UploadGeometry();
    // Alpha has its own factors so that coverage adds up: 0.5 drawn over 0.5 gives 0.5 + 0.5 * 0.5
    // = 0.75, where the colour factors would give 0.5.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glActiveTexture(GL_TEXTURE0);
    for (const auto& batch : batches_) Draw(batch, target);
    glBindVertexArray(0);
  }
  // Leaves clipping off and colour writes on for whatever uses the context after the frame.
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_STENCIL_TEST);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  lastFrame_.vertices = vertices_.size();
  batches_.clear();  // holds the frame's textures and materials
  return lastFrame_;
}

void Renderer::BuildBatches(const DrawList& list) {
  vertices_.clear();
  indices_.clear();
  batches_.clear();
  for (const auto& canvas : list.canvases) {
    for (const auto& command : canvas.commands) {
      if (!command.mesh || command.mesh->empty()) continue;
      BatchState state{command.texture.get(), command.material.get(), command.scissor,
                       command.stencilOp,     command.stencilLevel,   command.writeColour,
                       command.blend};
      // Taken before AppendMesh grows the list, so it marks where this command's indices begin.
      std::size_t firstIndex = indices_.size();
      if (!AppendMesh(command)) continue;
      ++lastFrame_.commands;
      // Only the latest batch may grow, as joining an earlier one would change the drawing order:
      // states A, A, B, A make three batches. Its indices end exactly at firstIndex, so 6 indices
      // followed by 12 become one range of 18. A batch may run on from one canvas into the next.
      if (!batches_.empty() && batches_.back().state == state) {
        batches_.back().indexCount += indices_.size() - firstIndex;
        continue;
      }
      batches_.push_back({state, command.texture, command.material, firstIndex, indices_.size() - firstIndex});
    }
  }
}

bool Renderer::AppendMesh(const DrawCommand& command) {
  const ui::UIMesh& mesh = *command.mesh;
  auto count = mesh.vertices.size();
  // All indices are checked before anything is copied, so a rejected mesh leaves both lists as
  // they were.
  for (std::uint32_t index : mesh.indices) {
    if (index >= count) {
      Debug::LogError("Renderer: a mesh index " + std::to_string(index) + " is past its " + std::to_string(count) +
                      " vertices; the mesh is not drawn");
      return false;
    }
  }
  // Mesh indices count from the mesh's own first vertex; with 4 vertices already in the list,
  // index 2 becomes 6.
  auto base = static_cast<std::uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), mesh.vertices.begin(), mesh.vertices.end());
  // Alpha goes into the copied vertices, which leaves the mesh unchanged and lets commands that
  // differ only in alpha share a batch.
  if (command.alpha != 1.0f) {
    for (auto it = vertices_.begin() + base; it != vertices_.end(); ++it)
      it->color.a = ScaleAlpha(it->color.a, command.alpha);
  }
  for (std::uint32_t index : mesh.indices) indices_.push_back(base + index);
  return true;
}

void Renderer::UploadGeometry() {
  glBindBuffer(GL_ARRAY_BUFFER, vertexBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices_.size() * sizeof(ui::UIVertex)), vertices_.data(),
               GL_STREAM_DRAW);
  // No bind is needed for the index buffer, because the vertex array bound by Render carries it.
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices_.size() * sizeof(std::uint32_t)),
               indices_.data(), GL_STREAM_DRAW);
}

void Renderer::Draw(const Batch& batch, const RenderTarget& target) {
  const ShaderProgram& program = ProgramFor(batch.material.get());
  // Uniform calls act on the program in use, so this must come before the setters below.
  program.Use();
  program.SetScreenSize(static_cast<float>(target.width()), static_cast<float>(target.height()));
  program.ApplyMaterial(batch.material.get());
  program.SetMipBias(Object::IsAlive(batch.texture) ? batch.texture->mipMapBias() : 0.0f);
  glBindTexture(GL_TEXTURE_2D, textures_.Prepare(batch.texture));
  ApplyScissor(batch.state.scissor);
  ApplyStencil(batch.state.stencilOp, batch.state.stencilLevel);
  // With colour writing off, a mask still changes the stencil but stays invisible.
  GLboolean colour = batch.state.writeColour ? GL_TRUE : GL_FALSE;
  glColorMask(colour, colour, colour, colour);
  if (batch.state.blend)
    glEnable(GL_BLEND);
  else
    glDisable(GL_BLEND);
  // The last argument is a byte offset into the index buffer: firstIndex 6 becomes 24.
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(batch.indexCount), GL_UNSIGNED_INT,
                 reinterpret_cast<const void*>(batch.firstIndex * sizeof(std::uint32_t)));
  ++lastFrame_.drawCalls;
}

const ShaderProgram& Renderer::ProgramFor(const Material* material) {
  std::string_view name = material ? std::string_view(material->shaderName()) : BuiltinShaders::kDefault;
  if (auto it = programs_.find(name); it != programs_.end()) return *it->second;
  const ShaderSource* source = BuiltinShaders::Find(name);
  if (!source) {
    if (unknownShaders_.insert(std::string(name)).second)
      Debug::LogWarning("Renderer: no built-in shader \"" + std::string(name) + "\"; drawn with " +
                        std::string(BuiltinShaders::kDefault));
    // The fallback is stored under the unknown name, so later draws find it in programs_ without
    // another compile or warning.
    source = BuiltinShaders::Find(BuiltinShaders::kDefault);
  }
  auto program = std::make_unique<ShaderProgram>(name, BuiltinShaders::VertexShader(), source->fragment);
  return *programs_.emplace(std::string(name), std::move(program)).first->second;
}

}  // namespace engine::render
