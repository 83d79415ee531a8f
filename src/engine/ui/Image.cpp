/*
 * Builds the mesh of a sprite drawn whole, in nine slices, in repeated tiles or partly filled.
 * OnPopulateMesh picks the builder by type, and the builders hand boxes or polygons in unit-square
 * coordinates to a map that turns them into positions and matching texture coordinates. Sprite
 * pixels become canvas units through pixelsPerUnit, which the borders, the tile sizes and the
 * preferred sizes share. Without a sprite the base class's plain quad is drawn.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "engine/GameObject.h"
#include "engine/Texture2D.h"
#include "engine/ui/Canvas.h"

namespace engine::ui {
namespace {

// Maps points of the unit square onto a rectangle of positions and one of
// texture coordinates.
struct QuadMap {
  Rect position;
  Rect uv;
  Color32 color;
  // Position and texture coordinate use the same fraction, so a partial box shows the matching
  // part of the sprite instead of squeezing it. With x 10, width 200, u 0 and u width 0.5, n.x =
  // 0.25 gives position 60 and u 0.125.
  UIVertex At(Vector2 n) const {
    return {{position.x + n.x * position.width, position.y + n.y * position.height, 0},
            color,
            {uv.x + n.x * uv.width, uv.y + n.y * uv.height},
            {}};
  }
};

// A quad from (x0, y0) to (x1, y1) in the unit square of map.
void AddBox(VertexHelper& vh, const QuadMap& map, Vector2 n0, Vector2 n1) {
  // Empty or reversed boxes add no vertices, so callers can pass degenerate ranges.
  if (n1.x <= n0.x || n1.y <= n0.y) return;
  // Corners go round the box: lower left, upper left, upper right, lower right.
  std::array<UIVertex, 4> quad = {map.At(n0), map.At({n0.x, n1.y}), map.At(n1), map.At({n1.x, n0.y})};
  vh.AddUIVertexQuad(quad);
}

// Points must go round the outline in order; repeating one makes the quad a triangle, which the
// radial fill relies on.
void AddPolygon(VertexHelper& vh, const QuadMap& map, const std::array<Vector2, 4>& points) {
  std::array<UIVertex, 4> quad = {map.At(points[0]), map.At(points[1]), map.At(points[2]), map.At(points[3])};
  vh.AddUIVertexQuad(quad);
}

// One quadrant of a radial fill, turning about o from direction a towards
// direction b (both spanning the quadrant, in unit-square coordinates), by
// fill of its quarter turn.
void AddRadialQuadrant(VertexHelper& vh, const QuadMap& map, Vector2 o, Vector2 a, Vector2 b, float fill) {
  if (fill <= 0) return;
  // Quadrant coordinates: s runs along a and t along b, both from 0 at the centre to 1 at the
  // quadrant's far edge.
  auto at = [&](float s, float t) { return Vector2{o.x + a.x * s + b.x * t, o.y + a.y * s + b.y * t}; };
  if (fill >= 1) {
    AddPolygon(vh, map, {at(0, 0), at(1, 0), at(1, 1), at(0, 1)});
    return;
  }
  // The angle is measured in the quadrant's own coordinates, so in a rectangle that is not square
  // the edge on the screen is stretched with it.
  float angle = fill * std::numbers::pi_v<float> / 2;
  if (fill <= 0.5f) {
    // Up to half, the edge leaves through the side s = 1 at height tan(angle): a fill of 1/3 is 30
    // degrees and t is about 0.577. The last point is doubled because the shape is a triangle.
    float t = std::tan(angle);
    AddPolygon(vh, map, {at(0, 0), at(1, 0), at(1, t), at(1, t)});
  } else {
    // Past half, the edge crosses the side t = 1 instead: a fill of 2/3 is 60 degrees and s is
    // about 0.577. At exactly half both forms meet in the corner (1, 1).
    float s = 1 / std::tan(angle);
    AddPolygon(vh, map, {at(0, 0), at(1, 0), at(1, 1), at(s, 1)});
  }
}

// The directions a radial fill turns through, clockwise on the screen; each
// neighbouring pair spans one quadrant.
std::vector<Vector2> RadialDirections(Image::FillMethod method, int origin, Vector2& centre) {
  // The origin indexes the tables here and below, so it must lie between 0 and 3. A quarter fill
  // turns about a corner, and its two directions span the full square.
  if (method == Image::FillMethod::Radial90) {
    static constexpr Vector2 corners[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    static constexpr Vector2 from[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
    static constexpr Vector2 to[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
    centre = corners[origin];
    return {from[origin], to[origin]};
  }
  if (method == Image::FillMethod::Radial180) {
    // A half fill turns about the middle of a side. Directions along that side are 0.5 long and
    // the one across is 1, so the two quadrants together cover the square.
    static constexpr Vector2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
    centre = centres[origin];
    switch (origin) {
      case 0: return {{-0.5f, 0}, {0, 1}, {0.5f, 0}};
      case 1: return {{0, -0.5f}, {1, 0}, {0, 0.5f}};
      case 2: return {{0.5f, 0}, {0, -1}, {-0.5f, 0}};
      default: return {{0, 0.5f}, {-1, 0}, {0, -0.5f}};
    }
  }
  centre = {0.5f, 0.5f};
  // Down, left, up, right: clockwise on the screen, starting at the origin's side.
  static constexpr Vector2 ring[4] = {{0, -0.5f}, {-0.5f, 0}, {0, 0.5f}, {0.5f, 0}};
  static constexpr int start[4] = {0, 3, 2, 1};  // Bottom, Right, Top, Left
  std::vector<Vector2> directions;
  // Five entries, with the first direction repeated at the end, close the ring into four
  // quadrants. Origin 1 starts at ring index 3 (right) and goes on to index 0 (down).
  for (int i = 0; i <= 4; ++i) directions.push_back(ring[(start[origin] + i) % 4]);
  return directions;
}

}  // namespace

// Setting the same sprite again costs nothing. A different one can change the preferred size as
// well as the mesh, so layout is marked dirty too.
void Image::set_sprite(std::shared_ptr<Sprite> sprite) {
  if (sprite == sprite_) return;
  sprite_ = std::move(sprite);
  SetAllDirty();
}

void Image::set_fillAmount(float amount) { Change(fillAmount_, std::clamp(amount, 0.0f, 1.0f)); }

// The lower limit keeps the multiplier above zero, since sizes are divided by a value it scales.
void Image::set_pixelsPerUnitMultiplier(float multiplier) { Change(pixelsPerUnitMultiplier_, std::max(0.01f, multiplier)); }

// Sprite pixels per canvas unit. A sprite at 100 on a canvas at 100 with multiplier 2 gives 2, so
// a 64 pixel border is 32 units wide. Both densities default to 100, and a result that is not
// positive becomes 1 because callers divide by it.
float Image::pixelsPerUnit() const {
  float spritePpu = sprite_ ? sprite_->pixelsPerUnit() : 100.0f;
  Canvas* on = canvas();
  float reference = on ? on->referencePixelsPerUnit() : 100.0f;
  float ppu = spritePpu / reference * pixelsPerUnitMultiplier_;
  return ppu > 0 ? ppu : 1;
}

std::shared_ptr<Texture2D> Image::mainTexture() const { return sprite_ ? sprite_->texture() : nullptr; }

void Image::SetNativeSize() {
  RectTransform* rect = rectTransform();
  if (!sprite_ || rect == nullptr) return;
  float ppu = pixelsPerUnit();
  // The anchors are brought together first, so that sizeDelta alone decides the size and no
  // stretch between anchors adds to it.
  rect->set_anchorMax(rect->anchorMin());
  rect->set_sizeDelta({sprite_->rect().width / ppu, sprite_->rect().height / ppu});
  SetAllDirty();
}

// Sliced and tiled images ask for at least their left and right borders (x and z); the other types
// may shrink to nothing.
float Image::minWidth() const {
  if (type_ == Type::Sliced || type_ == Type::Tiled) {
    Vector4 b = BorderInUnits();
    return b.x + b.z;
  }
  return 0;
}
float Image::minHeight() const {
  if (type_ == Type::Sliced || type_ == Type::Tiled) {
    Vector4 b = BorderInUnits();
    return b.y + b.w;
  }
  return 0;
}
float Image::preferredWidth() const { return sprite_ ? sprite_->rect().width / pixelsPerUnit() : 0; }
float Image::preferredHeight() const { return sprite_ ? sprite_->rect().height / pixelsPerUnit() : 0; }

// The sprite's pixel rectangle as fractions of its texture: x 32 and width 64 in a texture 256
// wide give 0.125 and 0.25.
Rect Image::OuterUV() const {
  if (!sprite_ || !sprite_->texture()) return {0, 0, 1, 1};
  float w = static_cast<float>(sprite_->texture()->width()), h = static_cast<float>(sprite_->texture()->height());
  Rect r = sprite_->rect();
  return {r.x / w, r.y / h, r.width / w, r.height / h};
}

Vector4 Image::BorderInUnits() const {
  if (!sprite_) return {};
  Vector4 b = sprite_->border();
  float ppu = pixelsPerUnit();
  return {b.x / ppu, b.y / ppu, b.z / ppu, b.w / ppu};
}

// Fits the sprite's proportions inside the rectangle and lets the pivot divide the leftover room.
// A 200 by 100 sprite in a 100 by 100 rectangle is drawn 50 high, and a pivot of 0.5 moves it up
// by 25. Heights of zero are turned away first because both ratios divide by them.
Rect Image::DrawingRect(const Rect& rect) const {
  if (!preserveAspect_ || !sprite_ || sprite_->rect().height <= 0 || rect.height <= 0) return rect;
  float spriteRatio = sprite_->rect().width / sprite_->rect().height;
  float rectRatio = rect.width / rect.height;
  Rect drawn = rect;
  Vector2 pivot = rectTransform() ? rectTransform()->pivot() : Vector2{0.5f, 0.5f};
  if (spriteRatio > rectRatio) {
    drawn.height = rect.width / spriteRatio;
    drawn.y += (rect.height - drawn.height) * pivot.y;
  } else {
    drawn.width = rect.height * spriteRatio;
    drawn.x += (rect.width - drawn.width) * pivot.x;
  }
  return drawn;
}

void Image::OnPopulateMesh(VertexHelper& vh, const Rect& rect) {
  if (!sprite_) {
    Graphic::OnPopulateMesh(vh, rect);
    return;
  }
  switch (type_) {
    case Type::Simple: PopulateSimple(vh, rect); break;
    case Type::Sliced: PopulateSliced(vh, rect); break;
    case Type::Tiled: PopulateTiled(vh, rect); break;
    case Type::Filled: PopulateFilled(vh, rect); break;
  }
}

void Image::PopulateSimple(VertexHelper& vh, const Rect& rect) const {
  AddBox(vh, {DrawingRect(rect), OuterUV(), ToColor32(color())}, {0, 0}, {1, 1});
}

void Image::PopulateSliced(VertexHelper& vh, const Rect& rect) const {
  Vector4 border = BorderInUnits();
  // With no border there is nothing to slice, and the simple quad also honours preserveAspect,
  // which the sliced path does not read.
  if (border == Vector4{}) {
    PopulateSimple(vh, rect);
    return;
  }
  // Borders wider than the rectangle shrink in proportion.
  float scaleX = border.x + border.z > rect.width && border.x + border.z > 0 ? rect.width / (border.x + border.z) : 1;
  // Borders of 30 and 30 in a height of 40 are scaled by 40 / 60 to 20 each, so the two meet
  // without overlapping.
  float scaleY = border.y + border.w > rect.height && border.y + border.w > 0 ? rect.height / (border.y + border.w) : 1;
  Rect uv = OuterUV();
  Vector4 px = sprite_->border();
  float texW = static_cast<float>(sprite_->texture()->width()), texH = static_cast<float>(sprite_->texture()->height());
  float xs[4] = {rect.xMin(), rect.xMin() + border.x * scaleX, rect.xMax() - border.z * scaleX, rect.xMax()};
  float ys[4] = {rect.yMin(), rect.yMin() + border.y * scaleY, rect.yMax() - border.w * scaleY, rect.yMax()};
  // Texture cuts use the unscaled pixel borders, so a shrunken border still shows its whole part
  // of the sprite.
  float us[4] = {uv.xMin(), uv.xMin() + px.x / texW, uv.xMax() - px.z / texW, uv.xMax()};
  float vs[4] = {uv.yMin(), uv.yMin() + px.y / texH, uv.yMax() - px.w / texH, uv.yMax()};
  Color32 c = ToColor32(color());
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (x == 1 && y == 1 && !fillCenter_) continue;
      QuadMap map{{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]}, {us[x], vs[y], us[x + 1] - us[x], vs[y + 1] - vs[y]}, c};
      // A middle band shrunk to nothing, or a side without a border, adds no quad.
      if (map.position.width > 0 && map.position.height > 0) AddBox(vh, map, {0, 0}, {1, 1});
    }
}

void Image::PopulateTiled(VertexHelper& vh, const Rect& rect) const {
  Vector4 border = BorderInUnits();
  Vector4 px = sprite_->border();
  float ppu = pixelsPerUnit();
  Rect uv = OuterUV();
  float texW = static_cast<float>(sprite_->texture()->width()), texH = static_cast<float>(sprite_->texture()->height());
  Rect innerUV{uv.xMin() + px.x / texW, uv.yMin() + px.y / texH, uv.width - (px.x + px.z) / texW,
               uv.height - (px.y + px.w) / texH};
  float tileW = (sprite_->rect().width - px.x - px.z) / ppu;
  float tileH = (sprite_->rect().height - px.y - px.w) / ppu;
  // Borders that use up the whole sprite leave no middle to repeat. Stopping here also keeps the
  // tile steps positive for the divisions and loops below.
  if (tileW <= 0 || tileH <= 0) {
    PopulateSliced(vh, rect);
    return;
  }
  Rect inner{rect.xMin() + border.x, rect.yMin() + border.y, rect.width - border.x - border.z,
             rect.height - border.y - border.w};
  // Keep the mesh bounded however small the tiles are against the rectangle.
  constexpr float kMaxTiles = 16384;
  float tiles = std::ceil(inner.width / tileW) * std::ceil(inner.height / tileH);
  if (tiles > kMaxTiles) {
    // Growing both sides by the square root brings the count down to about the limit: 65536 tiles
    // are four times too many, so each side doubles.
    float grow = std::sqrt(tiles / kMaxTiles);
    tileW *= grow;
    tileH *= grow;
  }
  Color32 c = ToColor32(color());
  // Repeats a piece of texture from the lower left and cuts the last tile of a row or column.
  // Width 100 with step 48 gives 48, 48 and 4, the last showing 4/48 of the texture width. The
  // 1e-4 margin keeps rounding error from adding a sliver.
  auto tileRegion = [&](Rect region, Rect regionUV, float stepW, float stepH) {
    if (region.width <= 0 || region.height <= 0) return;
    for (float y = region.yMin(); y < region.yMax() - 1e-4f; y += stepH) {
      float h = std::min(stepH, region.yMax() - y);
      for (float x = region.xMin(); x < region.xMax() - 1e-4f; x += stepW) {
        float w = std::min(stepW, region.xMax() - x);
        QuadMap map{{x, y, w, h}, {regionUV.x, regionUV.y, regionUV.width * w / stepW, regionUV.height * h / stepH}, c};
        AddBox(vh, map, {0, 0}, {1, 1});
      }
    }
  };
  if (fillCenter_) tileRegion(inner, innerUV, tileW, tileH);
  if (border == Vector4{}) return;
  float us[4] = {uv.xMin(), innerUV.xMin(), innerUV.xMax(), uv.xMax()};
  float vs[4] = {uv.yMin(), innerUV.yMin(), innerUV.yMax(), uv.yMax()};
  float xs[4] = {rect.xMin(), inner.xMin(), inner.xMax(), rect.xMax()};
  float ys[4] = {rect.yMin(), inner.yMin(), inner.yMax(), rect.yMax()};
  for (int x = 0; x < 3; ++x)
    for (int y = 0; y < 3; ++y) {
      if (x == 1 && y == 1) continue;
      Rect region{xs[x], ys[y], xs[x + 1] - xs[x], ys[y + 1] - ys[y]};
      Rect regionUV{us[x], vs[y], us[x + 1] - us[x], vs[y + 1] - vs[y]};
      // Edges repeat only along their length, while corners take a step as large as themselves and
      // are drawn once. Edge tiles use the possibly enlarged step, so they stay in line with the
      // centre.
      float stepW = x == 1 ? tileW : region.width, stepH = y == 1 ? tileH : region.height;
      if (stepW > 0 && stepH > 0) tileRegion(region, regionUV, stepW, stepH);
    }
}

void Image::PopulateFilled(VertexHelper& vh, const Rect& rect) const {
  if (fillAmount_ <= 0) return;
  QuadMap map{DrawingRect(rect), OuterUV(), ToColor32(color())};
  float f = fillAmount_;
  switch (fillMethod_) {
    case FillMethod::Horizontal:
      // The remainder folds the four origin values of the radial fills onto two sides. The box is
      // cut rather than squeezed, so the sprite is revealed in place.
      if (fillOrigin_ % 2 == static_cast<int>(OriginHorizontal::Left))
        AddBox(vh, map, {0, 0}, {f, 1});
      else
        AddBox(vh, map, {1 - f, 0}, {1, 1});
      return;
    case FillMethod::Vertical:
      if (fillOrigin_ % 2 == static_cast<int>(OriginVertical::Bottom))
        AddBox(vh, map, {0, 0}, {1, f});
      else
        AddBox(vh, map, {0, 1 - f}, {1, 1});
      return;
    default: break;
  }
  Vector2 centre;
  auto directions = RadialDirections(fillMethod_, fillOrigin_, centre);
  // Reversing turns the fill the other way. A full circle still starts at its origin's side, as
  // its first and last directions are equal; quarter and half fills start from their opposite end.
  if (!fillClockwise_) std::reverse(directions.begin(), directions.end());
  int quadrants = static_cast<int>(directions.size()) - 1;
  for (int k = 0; k < quadrants; ++k) {
    // Each quadrant takes its share of the total in turn: 0.6 over four quadrants is 2.4, giving
    // parts 1, 1, 0.4 and 0.
    float part = std::clamp(f * static_cast<float>(quadrants) - static_cast<float>(k), 0.0f, 1.0f);
    AddRadialQuadrant(vh, map, centre, directions[static_cast<std::size_t>(k)],
                      directions[static_cast<std::size_t>(k) + 1], part);
  }
}

}  // namespace engine::ui
