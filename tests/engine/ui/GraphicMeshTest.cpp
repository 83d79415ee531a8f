/*
 * Checks how a graphic's mesh is made, from single quads and rectangle placement up to finished
 * vertices in screen pixels. The scene tests change a component, run Update and read the image's
 * mesh, which Update brings up to date. Along that path the canvas scale, cached geometry and mesh
 * effects each leave a trace in vertex positions, colours or counts. The first two tests work
 * without the canvas fixture.
 */
#include <vector>

#include "engine/ui/Graphic.h"
#include "engine/ui/Image.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UITestScene.h"
#include "engine/ui/VertexHelper.h"

namespace {

using engine::Color32;
using engine::Vector2;
using namespace engine::ui;

TEST(VertexHelperTest, QuadsAndTriangleStreamsRoundTrip) {
  VertexHelper vh;
  std::array<UIVertex, 4> quad;
  // x carries the vertex number, so the order can be read back from the stream.
  for (int i = 0; i < 4; ++i) quad[static_cast<std::size_t>(i)].position = {static_cast<float>(i), 0, 0};
  vh.AddUIVertexQuad(quad);
  EXPECT_EQ(vh.indices(), (std::vector<std::uint32_t>{0, 1, 2, 2, 3, 0}));
  std::vector<UIVertex> stream;
  vh.GetUIVertexStream(stream);
  ASSERT_EQ(stream.size(), 6u);
  // The stream follows the indices 0, 1, 2, 2, 3, 0, so entry 3 is vertex 2 and entry 5 is vertex
  // 0 again.
  EXPECT_EQ(stream[3].position.x, 2);
  EXPECT_EQ(stream[5].position.x, 0);
  vh.Clear();
  vh.AddUIVertexTriangleStream(stream);
  // Shared corners are not merged again: the 4 vertices come back as 6, with one index apiece.
  EXPECT_EQ(vh.currentVertCount(), 6);
  EXPECT_EQ(vh.currentIndexCount(), 6);
  // Vertices run from 0 to 5, so 6 is the first index out of range.
  EXPECT_THROW(vh.AddTriangle(0, 1, 6), std::out_of_range);
}

TEST(UIGeometryTest, PlacementAgreesWithTheRectTransformsWorldCorners) {
  engine::FrameLoop loop;
  auto root = engine::GameObject::Create("root", nullptr, true);
  root->rectTransform()->set_sizeDelta({300, 200});
  root->rectTransform()->set_localScale({2, 2, 1});
  auto middle = engine::GameObject::Create("middle", root->transform(), true);
  middle->rectTransform()->set_anchorMin({0.1f, 0.2f});
  middle->rectTransform()->set_anchorMax({0.7f, 0.9f});
  middle->rectTransform()->set_pivot({0.3f, 0.6f});
  middle->rectTransform()->set_anchoredPosition({12, -7});
  middle->rectTransform()->set_sizeDelta({-10, 4});
  // Rotation under a scaled root, with stretched anchors, an off-centre pivot and an uneven scale
  // on the leaf, so an error in any one step shifts the corners.
  middle->transform()->set_localEulerAngles({0, 0, 30});
  auto leaf = engine::GameObject::Create("leaf", middle->transform(), true);
  leaf->rectTransform()->set_anchorMin({1, 0});
  leaf->rectTransform()->set_anchorMax({1, 0});
  leaf->rectTransform()->set_sizeDelta({20, 10});
  leaf->transform()->set_localScale({0.5f, 1.5f, 1});

  UIPlacement placed = PlacementOf(*leaf->transform());
  auto corners = leaf->rectTransform()->GetWorldCorners();
  engine::Rect r = placed.rect;
  // Bottom left, top left, top right, bottom right: the order in which GetWorldCorners lists them.
  Vector2 mine[4] = {placed.toCanvas.Apply({r.xMin(), r.yMin()}), placed.toCanvas.Apply({r.xMin(), r.yMax()}),
                     placed.toCanvas.Apply({r.xMax(), r.yMax()}), placed.toCanvas.Apply({r.xMax(), r.yMin()})};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(mine[i].x, corners[static_cast<std::size_t>(i)].x, 1e-3) << i;
    EXPECT_NEAR(mine[i].y, corners[static_cast<std::size_t>(i)].y, 1e-3) << i;
  }
}

class GraphicMeshTest : public uitest::UITestScene {};

TEST_F(GraphicMeshTest, ARootCanvasFitsTheScreenThroughItsScaler) {
  struct Case {
    int width, height;
    float match;
    float scale;
  };
  // The figures fit a reference size of 1280 x 720. At 640 x 720 the width alone gives 0.5 and the
  // height alone gives 1. Halfway is their geometric mean, the root of 0.5, and not 0.75.
  const Case cases[] = {{1280, 720, 0, 1}, {2560, 1440, 0.5f, 2}, {640, 720, 0, 0.5f}, {640, 720, 1, 1},
                        {640, 720, 0.5f, 0.70710678f}};
  auto* scaler = canvasObject_->AddComponent<CanvasScaler>();
  for (const auto& c : cases) {
    engine::Screen::SetResolution(c.width, c.height);
    scaler->matchWidthOrHeight = c.match;
    Update();
    EXPECT_NEAR(canvas_->scaleFactor(), c.scale, 1e-5) << c.width << "x" << c.height << " match " << c.match;
    engine::Rect rect = canvasObject_->rectTransform()->rect();
    // The root's rectangle is in canvas units; times the scale it must fill the screen again. At
    // scale 0.5, 640 pixels are 1280 units.
    EXPECT_NEAR(rect.width * c.scale, static_cast<float>(c.width), 1e-2);
    EXPECT_NEAR(rect.height * c.scale, static_cast<float>(c.height), 1e-2);
  }
}

TEST_F(GraphicMeshTest, MeshesComeOutInScreenPixels) {
  auto* scaler = canvasObject_->AddComponent<CanvasScaler>();
  scaler->matchWidthOrHeight = 1;
  engine::Screen::SetResolution(2560, 1440);  // scale 2
  auto* image = Add("image", 10, 20, 30, 40)->AddComponent<Image>();
  Update();
  const auto& vertices = image->mesh().vertices;
  ASSERT_EQ(vertices.size(), 4u);
  EXPECT_EQ(vertices[0].position, (engine::Vector3{20, 40, 0}));
  // The top right corner in units is (10 + 30, 20 + 40), doubled to (80, 120).
  EXPECT_EQ(vertices[2].position, (engine::Vector3{80, 120, 0}));
}

TEST_F(GraphicMeshTest, AnIdleUiRebuildsNoMeshAndAMoveOnlyMapsAgain) {
  auto* object = Add("image", 10, 20, 30, 40);
  auto* image = object->AddComponent<Image>();
  Update();
  // The count belongs to the Graphic class, not to this image, so only differences from this
  // reading mean anything.
  auto builds = Graphic::meshRebuildCount();
  Update();
  EXPECT_EQ(Graphic::meshRebuildCount(), builds);

  object->rectTransform()->set_anchoredPosition({15, 20});
  Update();
  EXPECT_EQ(Graphic::meshRebuildCount(), builds) << "a move rebuilt the mesh";
  EXPECT_EQ(image->mesh().vertices[0].position.x, 15);

  object->rectTransform()->set_sizeDelta({50, 40});
  Update();
  EXPECT_EQ(Graphic::meshRebuildCount(), builds + 1);
  image->set_color({1, 0, 0, 1});
  Update();
  EXPECT_EQ(Graphic::meshRebuildCount(), builds + 2);
  EXPECT_EQ(image->mesh().vertices[0].color, (Color32{255, 0, 0, 255}));
}

TEST_F(GraphicMeshTest, MeshEffectsRunInComponentOrder) {
  auto* object = Add("label", 0, 0, 10, 10);
  auto* image = object->AddComponent<Image>();
  image->set_color({1, 1, 1, 0.5f});
  auto* shadow = object->AddComponent<Shadow>();
  shadow->set_effectDistance({2, -3});
  auto* outline = object->AddComponent<Outline>();
  outline->set_effectColor({1, 0, 0, 1});
  // Keeps the outline opaque; otherwise the image's half alpha would carry into it.
  outline->set_useGraphicAlpha(false);
  Update();
  // 6 triangle vertices; the shadow doubles them to 12, the outline makes five copies of those.
  const auto& vertices = image->mesh().vertices;
  // 6 x 2 x 5 is 60 in either order, so the count does not prove the order. The red first vertex
  // does: with the shadow run last, its own copies would come first.
  ASSERT_EQ(vertices.size(), 60u);
  // The outline's first copy is red and opaque; the graphic's own vertices come last, unmoved.
  EXPECT_EQ(vertices[0].color, (Color32{255, 0, 0, 255}));
  const UIVertex& last = vertices.back();
  EXPECT_EQ(last.color, (Color32{255, 255, 255, 128}));
  // The shadow block (vertices 6..11 of the shadow's output, before the outline) moved by (2, -3)
  // with the shadow colour's alpha times the graphic's.
  const UIVertex& shadowed = vertices[48];
  // The last 12 vertices, from 48, are the shadow's output unmoved: its copy at 48 to 53, then the
  // image at 54 to 59. Alpha 64 is half of the image's 128.
  EXPECT_EQ(shadowed.color, (Color32{0, 0, 0, 64}));
  EXPECT_EQ(shadowed.position.x, vertices[54].position.x + 2);
  EXPECT_EQ(shadowed.position.y, vertices[54].position.y - 3);

  outline->set_enabled(false);
  Update();
  EXPECT_EQ(image->mesh().vertices.size(), 12u);
}

}  // namespace
