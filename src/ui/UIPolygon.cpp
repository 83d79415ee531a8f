/*
 * Builds the mesh of a radar chart: six nested background polygons with outlines and spokes, a
 * value polygon over them and a dot at its corners. OnPopulateMesh runs the passes from back to
 * front, and they share state: the background passes set BackgroundSize, and AttributePolygon
 * stores the dot centres that Dots reads. Corners come from Corner and InnerCorner, as an angle
 * and a distance in radius units around the local origin.
 */
#include "ui/UIPolygon.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/Transform.h"

namespace qz {
namespace {

using engine::Color32;
using engine::Vector2;

// Indexed by ring from the outermost inwards, so it needs one entry for each of the kRings rings.
constexpr std::array<Color32, 6> kRingColors{{{89, 171, 253, 255},
                                              {124, 198, 251, 255},
                                              {153, 213, 249, 255},
                                              {146, 200, 237, 255},
                                              {132, 203, 197, 255},
                                              {145, 207, 198, 255}}};
constexpr Color32 kLineColor{255, 255, 255, 255};
constexpr Color32 kFillColor{0, 235, 235, 170};
constexpr Color32 kOutlineColor{4, 5, 255, 255};
constexpr std::array<Vector2, 4> kQuadUVs{{{0, 1}, {1, 1}, {1, 0}, {0, 0}}};
constexpr int kRings = 6;
constexpr int kSpokes = 5;
// Forty steps of 9 degrees make a full circle. Dots has the 9 as a literal, so the two must change
// together.
constexpr int kDotSegments = 40;

Vector2 Direction(float degrees) {
  double radians = static_cast<double>(degrees) * std::numbers::pi / 180.0;
  return {static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians))};
}

// Corner k of N at distance d radius units u, and its inner corner for a band of width t.
Vector2 Corner(int k, int n, float rotation, float unit, float d) {
  // The negative factor puts a corner opposite its angle: with unit 50, distance 1.2 and no
  // rotation, corner 0 is at (-60, 0). With five sides the next corner is 72 degrees further on.
  return Direction(360.0f / static_cast<float>(n) * static_cast<float>(k) + rotation) * (-unit * d);
}
Vector2 InnerCorner(int k, int n, float rotation, float unit, float d, float t) {
  // Adding t moves the point towards the centre: with unit 50, distance 1.2 and t 5 the factor is
  // -55 instead of -60.
  return Direction(360.0f / static_cast<float>(n) * static_cast<float>(k) + rotation) * (t - unit * d);
}

void AddQuad(engine::ui::VertexHelper& vh, Vector2 a, Vector2 b, Vector2 c, Vector2 d, Color32 color) {
  auto quad = UIPolygon::SetVbo({a, b, c, d}, kQuadUVs, color);
  vh.AddUIVertexQuad(quad);
}

// Runs from 1.2 for ring 0 down to 0.2 for ring 5 in even steps.
float RingDistance(int ring) { return 1.2f - 0.2f * static_cast<float>(ring); }

}  // namespace

std::array<engine::ui::UIVertex, 4> UIPolygon::SetVbo(const std::array<Vector2, 4>& vertices,
                                                      const std::array<Vector2, 4>& uvs, Color32 color) {
  std::array<engine::ui::UIVertex, 4> quad{};
  for (std::size_t i = 0; i < 4; ++i) {
    quad[i].position = {vertices[i].x, vertices[i].y, 0};
    quad[i].color = color;
    quad[i].uv0 = uvs[i];
  }
  return quad;
}

float UIPolygon::RadiusUnit(float size) const {
  engine::RectTransform* rect = rectTransform();
  // With a centred pivot one unit is half the size, so a size of 200 gives 100. The same 0.5 is
  // assumed when there is no rect transform.
  return (rect ? rect->pivot().x : 0.5f) * size;
}

void UIPolygon::SizeBackground(const engine::Rect& rect) {
  BackgroundSize = std::min(rect.width, rect.height);
  // The limited value is written back, so a thickness cut down for a small rect stays small when
  // the rect grows again.
  BackgroundThickness = std::clamp(BackgroundThickness, 0.0f, BackgroundSize / 2);
}

void UIPolygon::OnPopulateMesh(engine::ui::VertexHelper& vh, const engine::Rect& rect) {
  vh.Clear();
  BackgroundFill(vh, rect);
  BackgroundLines(vh, rect);
  AttributePolygon(vh, rect);
  // Has to come last: it needs the centres that AttributePolygon has just stored and the size set
  // by the background passes.
  Dots(vh);
}

void UIPolygon::BackgroundFill(engine::ui::VertexHelper& vh, const engine::Rect& rect) {
  SizeBackground(rect);
  float unit = RadiusUnit(BackgroundSize);
  int n = BackgroundSides;
  // Also guards the division by the number of sides in Corner.
  if (n < 1) return;
  // The largest ring goes in first, so the smaller ones are laid over it.
  for (int ring = 0; ring < kRings; ++ring) {
    Vector2 previous{};
    // The loop includes k = n, which is corner 0 a full turn on and closes the ring. At k = 0 the
    // previous point is still the centre, so that first quad has no area.
    for (int k = 0; k <= n; ++k) {
      Vector2 p = Corner(k, n, BackgroundRotation, unit, RingDistance(ring));
      // Two of the four points are the centre, which reduces the quad to a triangle between the
      // centre and one side.
      AddQuad(vh, previous, p, {}, {}, kRingColors[static_cast<std::size_t>(ring)]);
      previous = p;
    }
  }
}

void UIPolygon::BackgroundLines(engine::ui::VertexHelper& vh, const engine::Rect& rect) {
  SizeBackground(rect);
  float unit = RadiusUnit(BackgroundSize);
  int n = BackgroundSides;
  if (n < 1) return;
  for (int ring = 0; ring < kRings; ++ring) {
    Vector2 previous{}, previousInner{};
    for (int k = 0; k <= n; ++k) {
      Vector2 p = Corner(k, n, BackgroundRotation, unit, RingDistance(ring));
      Vector2 q = InnerCorner(k, n, BackgroundRotation, unit, RingDistance(ring), BackgroundThickness);
      // The outermost ring also draws the spokes, thin quads from the centre to the first five
      // corners. With five sides the closing step k = 5 repeats corner 0 and is left out.
      if (ring == 0 && k < kSpokes)
        AddQuad(vh, {0.4f, -0.85f}, p + Vector2{0.75f, 0}, q + Vector2{-0.75f, 0}, {-0.4f, 0.85f}, kLineColor);
      AddQuad(vh, previous, p, q, previousInner, kLineColor);
      previous = p;
      previousInner = q;
    }
  }
}

void UIPolygon::AttributePolygon(engine::ui::VertexHelper& vh, const engine::Rect& rect) {
  Size = std::min(rect.width, rect.height);
  Thickness = std::clamp(Thickness, 0.0f, Size / 2);
  int n = Sides;
  if (n < 1) return;
  auto corners = static_cast<std::size_t>(n) + 1;
  // A list of the wrong length is discarded as a whole and each corner is put at 1.2, level with
  // the outermost ring. Five sides need six entries.
  if (VerticesDistances.size() != corners) VerticesDistances.assign(corners, 1.2f);
  // The extra entry repeats the first so that the outline closes; a value supplied there is
  // overwritten.
  VerticesDistances[static_cast<std::size_t>(n)] = VerticesDistances[0];
  float unit = RadiusUnit(Size);
  Vector2 previous{}, previousInner{};
  for (int k = 0; k <= n; ++k) {
    float d = VerticesDistances[static_cast<std::size_t>(k)];
    Vector2 p = Corner(k, n, Rotation, unit, d);
    Vector2 q = InnerCorner(k, n, Rotation, unit, d, Thickness);
    // Six dots: a seventh corner (six sides) lies on the first.
    if (static_cast<std::size_t>(k) < Dot.size()) Dot[static_cast<std::size_t>(k)] = q;
    AddQuad(vh, previous, p, {}, {}, kFillColor);
    AddQuad(vh, previous, p, q, previousInner, kOutlineColor);
    previous = p;
    previousInner = q;
  }
}

void UIPolygon::Dots(engine::ui::VertexHelper& vh) {
  // Taken from the background size, so the dots keep their radius whatever the values are: a unit
  // of 100 gives dots of radius 5.
  float unit = RadiusUnit(BackgroundSize);
  for (Vector2 centre : Dot) {
    Vector2 previous = centre;
    for (int j = 0; j <= kDotSegments; ++j) {
      Vector2 p = centre - Direction(9.0f * static_cast<float>(j) + BackgroundRotation) * (unit * 0.05f);
      // Both last points are the dot's centre, so each step adds one thin triangle of the disc.
      AddQuad(vh, previous, p, centre, centre, kOutlineColor);
      previous = p;
    }
  }
}

}  // namespace qz
