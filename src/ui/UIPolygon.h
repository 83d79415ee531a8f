#pragma once

#include <array>
#include <vector>

#include "engine/ui/Graphic.h"

namespace qz {

// A radar chart of a character's attributes, built as one mesh: six
// concentric filled polygons as a coloured background, white ring outlines
// and spokes, a translucent polygon whose corner distances are the attribute
// values (in radius units: 1 reaches the middle of the shorter edge), a blue
// outline around it and a small disc at each corner. Scripts set the values
// and mark the graphic dirty.
class UIPolygon : public engine::ui::Graphic {
 public:
  float Thickness = 1.5f;
  int Sides = 5;
  float Rotation = 270;
  std::vector<float> VerticesDistances = std::vector<float>(6, 0.0f);
  float Size = 6;
  float BackgroundThickness = 1.5f;
  int BackgroundSides = 5;
  float BackgroundRotation = 270;
  std::vector<float> BackgroundVerticesDistances = std::vector<float>(3, 0.0f);
  float BackgroundSize = 6;
  std::array<engine::Vector2, 6> Dot{};

  // One quad of four positions (z = 0), texture coordinates and a colour.
  static std::array<engine::ui::UIVertex, 4> SetVbo(const std::array<engine::Vector2, 4>& vertices,
                                                   const std::array<engine::Vector2, 4>& uvs, engine::Color32 color);

 protected:
  void OnPopulateMesh(engine::ui::VertexHelper& vh, const engine::Rect& rect) override;

 private:
  void BackgroundFill(engine::ui::VertexHelper& vh, const engine::Rect& rect);
  void BackgroundLines(engine::ui::VertexHelper& vh, const engine::Rect& rect);
  void AttributePolygon(engine::ui::VertexHelper& vh, const engine::Rect& rect);
  void Dots(engine::ui::VertexHelper& vh);
  void SizeBackground(const engine::Rect& rect);
  float RadiusUnit(float size) const;
};

}  // namespace qz
