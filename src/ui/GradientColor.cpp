/*
 * Tints a graphic's vertices by their position in the mesh, and lets scene templates configure the
 * effect. ModifyMesh takes the mesh as a triangle list, measures its extent, multiplies each
 * vertex colour by the blended gradient colours and writes the list back. RegisterComponentType
 * supplies a factory that reads the settings from JSON and rejects malformed values with an error
 * naming the object and property.
 */
#include "ui/GradientColor.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"

namespace qz::UiEffect {
namespace {

engine::Color Blend(engine::Color from, engine::Color to, float t) {
  // A curve may return values outside 0..1; clamping keeps the result between the two end colours.
  t = std::clamp(t, 0.0f, 1.0f);
  return {from.r + (to.r - from.r) * t, from.g + (to.g - from.g) * t, from.b + (to.b - from.b) * t,
          from.a + (to.a - from.a) * t};
}

engine::Color Times(engine::Color p, engine::Color q) { return {p.r * q.r, p.g * q.g, p.b * q.b, p.a * q.a}; }

unsigned char ToByte(float channel) {
  // Rounds to nearest instead of truncating: 0.5 becomes 127.5 and then 128.
  return static_cast<unsigned char>(std::lround(std::clamp(channel, 0.0f, 1.0f) * 255));
}

// Where value lies between low and high; a flat mesh lies at 0.
float Share(float value, float low, float extent) { return extent > 0 ? (value - low) / extent : 0; }

}  // namespace

void GradientColor::ModifyMesh(engine::ui::VertexHelper& vh) {
  if (!isActiveAndEnabled()) return;
  std::vector<engine::ui::UIVertex> triangles;
  vh.GetUIVertexStream(triangles);
  // Returning before Clear leaves the helper as it was.
  if (triangles.empty()) return;
  float minX = 0, maxX = 0, minY = 0, maxY = 0;
  for (const auto& vertex : triangles) {
    minX = std::min(minX, vertex.position.x);
    maxX = std::max(maxX, vertex.position.x);
    minY = std::min(minY, vertex.position.y);
    maxY = std::max(maxY, vertex.position.y);
  }
  float width = maxX - minX, height = maxY - minY;
  for (auto& vertex : triangles) {
    engine::Color own{vertex.color.r / 255.0f, vertex.color.g / 255.0f, vertex.color.b / 255.0f,
                      vertex.color.a / 255.0f};
    // Share 0 is the bottom and 1 the top. Where the curve gives 0.5, the default black and white
    // blend to 0.5 grey, so a white vertex becomes 128, 128, 128 under Vertical.
    engine::Color vertical = Blend(colorBottom, colorTop, curve.Evaluate(Share(vertex.position.y, minY, height)));
    engine::Color horizontal = Blend(colorLeft, colorRight, curve.Evaluate(Share(vertex.position.x, minX, width)));
    engine::Color result = own;
    if (direction == DIRECTION::Vertical) result = Times(own, vertical);
    if (direction == DIRECTION::Horizontal) result = Times(own, horizontal);
    // Both gradients multiply, so the result is never brighter than either one alone for colours
    // within 0..1.
    if (direction == DIRECTION::Both) result = Times(Times(own, vertical), horizontal);
    // The alpha byte is copied from the vertex, so the alpha of the four gradient colours has no
    // effect on the mesh.
    vertex.color = {ToByte(result.r), ToByte(result.g), ToByte(result.b), vertex.color.a};
  }
  // The list already holds the whole mesh; without Clear the tinted triangles would be added to
  // the old ones.
  vh.Clear();
  vh.AddUIVertexTriangleStream(triangles);
}

namespace {

engine::Color ColourOf(const engine::GameObject& object, const nlohmann::json& p, const char* name,
                       engine::Color fallback) {
  // A missing property is no error: callers pass the component's current colour as the fallback,
  // so the defaults in the class remain in force.
  if (!p.contains(name)) return fallback;
  const auto& value = p[name];
  if (!value.is_array() || value.size() != 4 || !std::all_of(value.begin(), value.end(), [](const auto& v) {
        return v.is_number();
      }))
    throw std::runtime_error("scene template: " + object.name() + ".GradientColor." + name + " must be [r, g, b, a]");
  return {value[0].get<float>(), value[1].get<float>(), value[2].get<float>(), value[3].get<float>()};
}

}  // namespace

void GradientColor::RegisterComponentType() {
  engine::ComponentRegistry::Register("GradientColor", [](engine::GameObject& object, const nlohmann::json& p) {
    // Added before any property is read, because its initial field values serve as the defaults
    // below.
    auto* effect = object.AddComponent<GradientColor>();
    if (p.contains("direction")) {
      const auto& value = p["direction"];
      // A value that is not a string becomes empty, matches no direction and so ends in the same
      // error as an unknown name.
      const std::string given = value.is_string() ? value.get<std::string>() : "";
      if (given == "Vertical") effect->direction = DIRECTION::Vertical;
      else if (given == "Horizontal") effect->direction = DIRECTION::Horizontal;
      else if (given == "Both") effect->direction = DIRECTION::Both;
      else throw std::runtime_error("scene template: " + object.name() +
                                    ".GradientColor.direction must be one of Vertical, Horizontal, Both");
    }
    effect->colorTop = ColourOf(object, p, "colorTop", effect->colorTop);
    effect->colorBottom = ColourOf(object, p, "colorBottom", effect->colorBottom);
    effect->colorLeft = ColourOf(object, p, "colorLeft", effect->colorLeft);
    effect->colorRight = ColourOf(object, p, "colorRight", effect->colorRight);
    if (p.contains("curve")) {
      std::vector<AnimationCurve::Key> keys;
      for (const auto& key : p["curve"]) {
        if (!key.is_array() || key.size() != 2 || !key[0].is_number() || !key[1].is_number())
          throw std::runtime_error("scene template: " + object.name() + ".GradientColor.curve must be [[time, value], ...]");
        keys.push_back({key[0].get<float>(), key[1].get<float>()});
      }
      // The given keys replace the default curve as a whole; they are not merged into it. This is
      // reached only once each key has passed the check.
      effect->curve = AnimationCurve(std::move(keys));
    }
  });
}

}  // namespace qz::UiEffect
