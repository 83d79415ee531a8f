#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/UITestScene.h"
#include "support/TestSupport.h"
#include "ui/UIPolygon.h"

namespace {

using engine::Vector2;

// The chart's mesh as built in its own rectangle (relative to the pivot).
class BuiltPolygon : public qz::UIPolygon {
 public:
  engine::ui::VertexHelper Build() {
    engine::ui::VertexHelper vh;
    vh.AddVert({9, 9, 9}, {}, {});  // the build clears what was there
    OnPopulateMesh(vh, rectTransform()->rect());
    return vh;
  }
};

// A chart on a 300 x 200 rectangle with the usual centred pivot: chart size
// 200, radius unit 100.
class UIPolygonTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    auto* object = Add("Chart", 0, 0, 300, 200);
    object->rectTransform()->set_pivot({0.5f, 0.5f});
    chart_ = object->AddComponent<BuiltPolygon>();
  }
  static Vector2 At(const engine::ui::VertexHelper& vh, int quad, int corner) {
    engine::Vector3 p = vh.vertices().at(static_cast<std::size_t>(quad * 4 + corner)).position;
    return {p.x, p.y};
  }
  static void ExpectNear(Vector2 actual, Vector2 expected, const char* what) {
    EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
  }

  BuiltPolygon* chart_ = nullptr;
};

struct SidesCase {
  const char* name;
  int sides;
};

class UIPolygonSides : public UIPolygonTest, public ::testing::WithParamInterface<SidesCase> {};

TEST_P(UIPolygonSides, OneMeshOfRingsLinesValuesAndDotsWithCornersOnTheirRays) {
  const int n = GetParam().sides;
  chart_->Sides = n;
  chart_->BackgroundSides = n;
  chart_->VerticesDistances.assign(static_cast<std::size_t>(n) + 1, 1.0f);
  auto vh = chart_->Build();
  // Spokes come with corners 0 to 4 of ring 0: five, or one per corner below that.
  const int fill = 6 * (n + 1), lines = std::min(5, n + 1) + 6 * (n + 1), values = 2 * (n + 1), dots = 6 * 41;
  EXPECT_EQ(vh.currentVertCount(), 4 * (fill + lines + values + dots));
  EXPECT_EQ(vh.currentIndexCount(), 6 * (fill + lines + values + dots));
  for (int k = 0; k <= n; ++k) {
    double theta = (360.0 / n * k + 270) * 3.14159265358979 / 180;
    Vector2 ray{static_cast<float>(-std::cos(theta)), static_cast<float>(-std::sin(theta))};
    // Ring 0 (distance 1.2): quad k runs from corner k - 1 to corner k.
    ExpectNear(At(vh, k, 1), ray * 120, "outer ring corner");
    // Attribute fill quads come after the fill and the lines, two per corner.
    ExpectNear(At(vh, fill + lines + 2 * k, 1), ray * 100, "value corner");
  }
  ExpectNear(At(vh, 0, 1), {0, 120}, "corner 0 straight above the centre");
  ExpectNear(chart_->Dot[0], {0, 100 - 1.5f}, "a dot sits on the outline's inner corner");
}

INSTANTIATE_TEST_SUITE_P(Cases, UIPolygonSides, ::testing::Values(SidesCase{"Three", 3}, SidesCase{"Six", 6}),
                         [](const ::testing::TestParamInfo<SidesCase>& info) { return testsupport::CaseName(info.param.name); });

TEST_F(UIPolygonTest, AFreshChartCollapsesItsValuesAtTheCentre) {
  auto vh = chart_->Build();
  EXPECT_EQ(vh.currentVertCount(), 4 * (36 + 41 + 12 + 246));
  const int values = 36 + 41;
  for (int k = 0; k <= 5; ++k) ExpectNear(At(vh, values + 2 * k, 1), {0, 0}, "value corner");
  EXPECT_EQ(vh.vertices().at(static_cast<std::size_t>(values * 4)).color, (engine::Color32{0, 235, 235, 170}));
  EXPECT_EQ(vh.vertices().at(0).color, (engine::Color32{89, 171, 253, 255}));
}

TEST_F(UIPolygonTest, FewerSidesReplaceTheValuesAndThicknessIsClamped) {
  chart_->Build();
  chart_->Sides = 4;
  chart_->Thickness = 500;
  chart_->Build();
  EXPECT_EQ(chart_->VerticesDistances, (std::vector<float>{1.2f, 1.2f, 1.2f, 1.2f, 1.2f}));
  EXPECT_FLOAT_EQ(chart_->Thickness, 100);
  EXPECT_FLOAT_EQ(chart_->Size, 200);
  chart_->Build();
  EXPECT_FLOAT_EQ(chart_->Thickness, 100);
}

}  // namespace
