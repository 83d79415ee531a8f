/*
 * Runs the gradient effect on hand-made meshes, on an image in a canvas and from Lua. The effect
 * turns an indexed mesh into a plain list of triangle vertices and multiplies each vertex's colour
 * by the gradient at its position, leaving alpha alone. Positions are measured within bounds that
 * include the origin, which decides the colours of meshes lying to one side of it.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/VertexHelper.h"
#include "support/TestSupport.h"
#include "ui/GradientColor.h"
#include "ui/PanelScene.h"

namespace {

using qz::UiEffect::GradientColor;
using Direction = GradientColor::DIRECTION;
using engine::Color32;

// A square from (-10, -10) to (10, 10) as two triangles, all vertices of one
// colour; returns the colour at the bottom-left and top-right corners after
// the effect.
struct Corners {
  Color32 bottomLeft, topRight;
};

// Goes through ModifyMesh directly, without a canvas, so the result depends only on the effect's
// settings and the colour passed in.
Corners Apply(GradientColor& effect, Color32 colour) {
  engine::ui::VertexHelper vh;
  vh.AddVert({-10, -10, 0}, colour, {0, 0});
  vh.AddVert({-10, 10, 0}, colour, {0, 1});
  vh.AddVert({10, 10, 0}, colour, {1, 1});
  vh.AddVert({10, -10, 0}, colour, {1, 0});
  vh.AddTriangle(0, 1, 2);
  vh.AddTriangle(2, 3, 0);
  effect.ModifyMesh(vh);
  // Four vertices went in; the indices 0, 1, 2 and 2, 3, 0 are written out as six.
  EXPECT_EQ(vh.currentVertCount(), 6);  // a list of triangle vertices
  Corners corners{};
  for (const auto& vertex : vh.vertices()) {
    // Both wanted corners belong to both triangles and so occur twice in the list; the last copy
    // is kept.
    if (vertex.position.x < 0 && vertex.position.y < 0) corners.bottomLeft = vertex.color;
    if (vertex.position.x > 0 && vertex.position.y > 0) corners.topRight = vertex.color;
  }
  return corners;
}

struct GradientCase {
  const char* name;
  Direction direction;
  Color32 colour;
  Color32 bottomLeft, topRight;
};

class GradientColorTest : public ::testing::TestWithParam<GradientCase> {};

TEST_P(GradientColorTest, MultipliesTheVertexColoursAndKeepsTheirAlpha) {
  engine::FrameLoop loop;
  auto object = engine::GameObject::Create("Label", nullptr, true);
  auto* effect = object->AddComponent<GradientColor>();
  effect->direction = GetParam().direction;
  Corners corners = Apply(*effect, GetParam().colour);
  EXPECT_EQ(corners.bottomLeft, GetParam().bottomLeft);
  EXPECT_EQ(corners.topRight, GetParam().topRight);
}

// With Both, the two gradients multiply: the bottom left is black times red, so black, and the top
// right is white times blue, so blue. The value 7 is none of the named directions and must leave
// the colours as they were.
INSTANTIATE_TEST_SUITE_P(
    Directions, GradientColorTest,
    ::testing::Values(
        // Defaults: top white, bottom black, left red, right blue.
        GradientCase{"Vertical", Direction::Vertical, {255, 255, 255, 255}, {0, 0, 0, 255}, {255, 255, 255, 255}},
        GradientCase{"VerticalKeepsAlpha", Direction::Vertical, {255, 128, 64, 77}, {0, 0, 0, 77}, {255, 128, 64, 77}},
        GradientCase{"Horizontal", Direction::Horizontal, {255, 255, 255, 100}, {255, 0, 0, 100}, {0, 0, 255, 100}},
        GradientCase{"Both", Direction::Both, {255, 255, 255, 255}, {0, 0, 0, 255}, {0, 0, 255, 255}},
        GradientCase{"Other", static_cast<Direction>(7), {10, 20, 30, 40}, {10, 20, 30, 40}, {10, 20, 30, 40}}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

TEST(GradientColorMeshTest, BoundsAlwaysHoldTheOriginAndAFlatMeshStaysFinite) {
  engine::FrameLoop loop;
  auto object = engine::GameObject::Create("Label", nullptr, true);
  auto* effect = object->AddComponent<GradientColor>();
  effect->direction = Direction::Vertical;
  engine::ui::VertexHelper vh;
  // y from 10 to 20: the bounds reach down to 0, so y = 10 lies half way.
  for (float y : {10.0f, 20.0f, 10.0f}) vh.AddVert({0, y, 0}, {255, 255, 255, 255}, {0, 0});
  vh.AddTriangle(0, 1, 2);
  effect->ModifyMesh(vh);
  // (10 - 0) / (20 - 0) is 0.5, and 255 * 0.5 = 127.5 rounds to 128. Bounds taken from the
  // vertices alone would put y = 10 at the bottom and make it black.
  EXPECT_EQ(vh.vertices()[0].color, (Color32{128, 128, 128, 255}));
  EXPECT_EQ(vh.vertices()[1].color, (Color32{255, 255, 255, 255}));
  // The bounds have no height here, so a plain division by it would be 0 / 0 and give no usable
  // colour.
  engine::ui::VertexHelper flat;  // every vertex at the origin
  for (int i = 0; i < 3; ++i) flat.AddVert({0, 0, 0}, {255, 255, 255, 255}, {0, 0});
  flat.AddTriangle(0, 1, 2);
  effect->ModifyMesh(flat);
  EXPECT_EQ(flat.vertices()[0].color, (Color32{0, 0, 0, 255}));  // the bottom colour
  // A mesh without vertices must pass through unchanged, with no first vertex read.
  engine::ui::VertexHelper empty;
  effect->ModifyMesh(empty);
  EXPECT_EQ(empty.currentVertCount(), 0);
}

TEST(GradientColorMeshTest, AnImageOnACanvasIsGradedAndScriptsRefreshIt) {
  uitest::PanelScene scene;
  auto* object = scene.Build(R"({"name": "Bar", "rect": )" + uitest::PanelScene::Rect(0, 0, 100, 20) +
                             R"(, "components": [{"type": "Image"}, {"type": "GradientColor", "direction": "Horizontal",
                                  "colorLeft": [0, 1, 0, 1], "colorRight": [1, 1, 0, 1]}]})");
  scene.Step();
  auto* image = object->GetComponent<engine::ui::Image>();
  // Reads the image's mesh anew at each call, so it shows the state after the latest Step.
  auto leftmost = [&] {
    auto best = image->mesh().vertices.front();
    for (const auto& v : image->mesh().vertices)
      if (v.position.x < best.position.x) best = v;
    return best.color;
  };
  EXPECT_EQ(leftmost(), (Color32{0, 255, 0, 255}));
  // Changed colours reach the mesh through Refresh and the frame that follows, hence the Step
  // before the next check.
  scene.Lua("local g = Engine.GameObject.Find('Canvas/Bar'):GetComponent(UiEffect.GradientColor)\n"
            "g.colorLeft = {0, 0, 1, 1} g.direction = UiEffect.GradientColor.DIRECTION.Horizontal g:Refresh()");
  scene.Step();
  EXPECT_EQ(leftmost(), (Color32{0, 0, 255, 255}));
}

// A script builds a mesh of its own and runs the effect on it: the square
// from y -10 to 10 turns black at the bottom and keeps its colour at the top,
// each vertex its alpha.
TEST(GradientColorMeshTest, ScriptsRunTheEffectOnAMeshTheyBuild) {
  uitest::PanelScene scene;
  scene.Build(R"({"name": "Label", "rect": )" + uitest::PanelScene::Rect(0, 0, 20, 20) +
              R"(, "components": [{"type": "Image"}, {"type": "GradientColor", "direction": "Vertical"}]})");
  // g, vh and colourAt are left global on purpose: the later Eval and ErrorOf calls are separate
  // chunks and could not see locals.
  scene.Lua("g = Engine.GameObject.Find('Canvas/Label'):GetComponent(UiEffect.GradientColor)\n"
            "vh = Engine.UI.VertexHelper()\n"
            "for _, p in ipairs({{-10, -10}, {-10, 10}, {10, 10}, {10, -10}}) do\n"
            "  vh:AddVert({p[1], p[2], 0}, {1, 0.6, 0.2, 0.4}, {0, 0})\n"
            "end\n"
            "vh:AddTriangle(0, 1, 2) vh:AddTriangle(2, 3, 0)\n"
            "g:ModifyMesh(vh)\n"
            "function colourAt(x, y)\n"
            "  for i = 0, vh.currentVertCount - 1 do\n"
            "    local p = vh:GetPosition(i)\n"
            "    if p.x == x and p.y == y then local c = vh:GetColor(i)\n"
            "      return string.format('%.2f %.2f %.2f %.2f', c.r, c.g, c.b, c.a) end\n"
            "  end\n"
            "end");
  EXPECT_EQ(scene.Eval("return vh.currentVertCount"), "6");
  // Black at the bottom removes the colour, while the alpha of 0.4 stays.
  EXPECT_EQ(scene.Eval("return colourAt(-10, -10)"), "0.00 0.00 0.00 0.40");
  EXPECT_EQ(scene.Eval("return colourAt(10, 10)"), "1.00 0.60 0.20 0.40");
  // The six vertices have the indices 0 to 5, so 6 is the first one out of range; a script gets an
  // error naming it.
  EXPECT_NE(scene.host().ErrorOf("vh:GetColor(6)").find("vertex 6 does not exist"), std::string::npos);
  // Here any error will do: index 9 names no vertex, and the triangle must not be accepted.
  EXPECT_NE(scene.host().ErrorOf("vh:AddTriangle(0, 1, 9)"), "");
}

}  // namespace
