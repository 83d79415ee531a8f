#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/ui/UIVertex.h"

namespace engine::ui {

// Builds a UI mesh: vertices (position, colour, two texture coordinates) and
// triangles. Graphics fill one in OnPopulateMesh; mesh effects then rewrite it,
// either vertex by vertex or as a triangle list (three vertices per triangle).
class VertexHelper {
 public:
  void Clear() {
    vertices_.clear();
    indices_.clear();
  }
  int currentVertCount() const { return static_cast<int>(vertices_.size()); }
  int currentIndexCount() const { return static_cast<int>(indices_.size()); }

  void AddVert(const UIVertex& vertex) { vertices_.push_back(vertex); }
  void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1 = {});
  void AddTriangle(int a, int b, int c);
  // Four vertices in order (for text: top-left, top-right, bottom-right,
  // bottom-left) and the two triangles 0-1-2 and 2-3-0.
  void AddUIVertexQuad(std::span<const UIVertex, 4> quad);
  // Vertices with their own triangle indices (relative to the first of them).
  void AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const std::uint32_t> indices);
  // A triangle list: every three vertices make one triangle.
  void AddUIVertexTriangleStream(std::span<const UIVertex> vertices);
  // The mesh as a triangle list, three vertices per triangle in index order.
  void GetUIVertexStream(std::vector<UIVertex>& stream) const;

  UIVertex& vertex(int index) { return vertices_.at(static_cast<std::size_t>(index)); }
  void PopulateUIVertex(UIVertex& vertex, int index) const { vertex = vertices_.at(static_cast<std::size_t>(index)); }
  void SetUIVertex(const UIVertex& vertex, int index) { vertices_.at(static_cast<std::size_t>(index)) = vertex; }

  const std::vector<UIVertex>& vertices() const { return vertices_; }
  const std::vector<std::uint32_t>& indices() const { return indices_; }
  void FillMesh(UIMesh& mesh) const {
    mesh.vertices = vertices_;
    mesh.indices = indices_;
  }

 private:
  std::vector<UIVertex> vertices_;
  std::vector<std::uint32_t> indices_;
};

}  // namespace engine::ui
