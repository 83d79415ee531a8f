// What scripts see of the gradient mesh effect.
#include "engine/GameObject.h"
#include "engine/ui/BaseMeshEffect.h"
#include "engine/ui/VertexHelper.h"
#include "lua/binding/Binding.h"
#include "lua/binding/ComponentTypes.h"
#include "ui/GradientColor.h"

namespace qz {
namespace {

using UiEffect::GradientColor;

// Scripts see a colour as a plain list in the order r, g, b, a. It is a fresh list on each read,
// so changing an element of it leaves the component alone; the whole list has to be assigned back.
std::vector<float> AsList(engine::Color c) { return {c.r, c.g, c.b, c.a}; }

engine::Color AsColor(const std::vector<float>& list) {
  // All four numbers are required, alpha included. The throw comes before the assignment in the
  // setter, so a bad list leaves the old colour in place.
  if (list.size() != 4) throw BindingError("a colour is {r, g, b, a}, got " + std::to_string(list.size()) + " numbers");
  return {list[0], list[1], list[2], list[3]};
}

// The member pointer picks the field, so one getter and setter pair serves all four colours. The
// setter only stores the value; a script calls Refresh to have the mesh built again with it.
void ColourProperty(ClassBuilder<GradientColor>& builder, const std::string& name, engine::Color GradientColor::*colour) {
  builder.Property(
      name, [colour](const GradientColor& g) { return AsList(g.*colour); },
      [colour](GradientColor& g, std::vector<float> list) { g.*colour = AsColor(list); });
}

}  // namespace

void RegisterGradientColorBindings(BindingRegistry& registry) {
  auto gradient = registry.Class<GradientColor, engine::ui::BaseMeshEffect>("UiEffect.GradientColor");
  gradient.Method("ModifyMesh", [](GradientColor& g, engine::ui::VertexHelper& vh) { g.ModifyMesh(vh); })
      .Method("Refresh", &GradientColor::Refresh)
      .Field("direction", &GradientColor::direction, Access::ReadWrite)
      .Property(
          "curve",
          [](const GradientColor& g) {
            // Keys go out as {time, value} pairs, the same form that the setter takes back.
            std::vector<std::vector<float>> keys;
            for (const auto& key : g.curve.keys()) keys.push_back({key.time, key.value});
            return keys;
          },
          [](GradientColor& g, std::vector<std::vector<float>> keys) {
            // Keys are collected here first, so a malformed one throws while the component still
            // has its old curve.
            std::vector<AnimationCurve::Key> parsed;
            for (const auto& key : keys) {
              if (key.size() != 2) throw BindingError("a curve key is {time, value}");
              parsed.push_back({key[0], key[1]});
            }
            g.curve = AnimationCurve(std::move(parsed));
          });
  ColourProperty(gradient, "colorTop", &GradientColor::colorTop);
  ColourProperty(gradient, "colorBottom", &GradientColor::colorBottom);
  ColourProperty(gradient, "colorLeft", &GradientColor::colorLeft);
  ColourProperty(gradient, "colorRight", &GradientColor::colorRight);
  // The value names are the same ones that scene templates accept for direction.
  registry.Enum<GradientColor::DIRECTION>("UiEffect.GradientColor.DIRECTION")
      .Value("Vertical", GradientColor::DIRECTION::Vertical)
      .Value("Horizontal", GradientColor::DIRECTION::Horizontal)
      .Value("Both", GradientColor::DIRECTION::Both);
  ComponentTypes::Register<GradientColor>("UiEffect.GradientColor");
}

}  // namespace qz
