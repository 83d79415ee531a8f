/*
 * Collects vertices and triangle indices for one UI mesh in two parallel buffers. Appended
 * geometry brings indices counted from its own first vertex, which are shifted by the number of
 * vertices already stored. The index checks run before anything is appended, so a throw leaves the
 * mesh as it was.
 */
#include "engine/ui/VertexHelper.h"

#include <stdexcept>
#include <string>

namespace engine::ui {

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1) {
  vertices_.push_back({position, color, uv0, uv1});
}

void VertexHelper::AddTriangle(int a, int b, int c) {
  int count = currentVertCount();
  for (int index : {a, b, c})
    if (index < 0 || index >= count)
      throw std::out_of_range("VertexHelper::AddTriangle: index " + std::to_string(index) + " outside 0.." +
                              std::to_string(count - 1));
  indices_.insert(indices_.end(),
                  {static_cast<std::uint32_t>(a), static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(c)});
}

void VertexHelper::AddUIVertexQuad(std::span<const UIVertex, 4> quad) {
  auto first = static_cast<std::uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), quad.begin(), quad.end());
  indices_.insert(indices_.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
}

void VertexHelper::AddUIVertexStream(std::span<const UIVertex> vertices, std::span<const std::uint32_t> indices) {
  auto first = static_cast<std::uint32_t>(vertices_.size());
  // Indices are checked against the incoming vertices, not the stored ones. With 10 vertices
  // stored, index 2 becomes 12.
  for (std::uint32_t index : indices)
    if (index >= vertices.size())
      throw std::out_of_range("VertexHelper::AddUIVertexStream: index " + std::to_string(index) + " past " +
                              std::to_string(vertices.size()) + " vertices");
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.end());
  for (std::uint32_t index : indices) indices_.push_back(first + index);
}

void VertexHelper::AddUIVertexTriangleStream(std::span<const UIVertex> vertices) {
  // One or two leftover vertices are dropped: 8 vertices give 6, which is two triangles.
  std::size_t whole = vertices.size() - vertices.size() % 3;
  auto first = static_cast<std::uint32_t>(vertices_.size());
  vertices_.insert(vertices_.end(), vertices.begin(), vertices.begin() + static_cast<std::ptrdiff_t>(whole));
  for (std::uint32_t i = 0; i < whole; ++i) indices_.push_back(first + i);
}

// Shared vertices are written out once per use, so a quad of 4 vertices and 6 indices yields 6
// vertices.
void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
  stream.clear();
  stream.reserve(indices_.size());
  for (std::uint32_t index : indices_) stream.push_back(vertices_[index]);
}

}  // namespace engine::ui
