/*
 * Hangs children under layout groups, runs Update and compares the resulting rectangles with ones
 * worked out by hand. Positions are measured from the parent's bottom left corner with y going up,
 * while most groups here fill from the top, so expected y values count down from the group's
 * height. Settings are plain fields written before Update, which picks them up. The last fixture
 * tests count layout runs and cover an empty grid cell.
 */
#include <vector>

#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/HorizontalOrVerticalLayoutGroup.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/UIGeometry.h"
#include "engine/ui/UITestScene.h"

namespace {

using engine::Rect;
using namespace engine::ui;

// A child's rectangle in its parent's space (x, y of the bottom-left corner from the parent's bottom left).
Rect InParent(engine::GameObject* child) {
  UIPlacement parent = PlacementOf(*child->transform()->parent());
  UIPlacement own = PlacementOf(*child->transform());
  Rect bounds = own.CanvasBounds();
  Rect parentBounds = parent.CanvasBounds();
  // Only the parent's position is taken out. Sizes stay in canvas units, so the result is in the
  // parent's own space as long as the parent is neither scaled nor rotated.
  return {bounds.x - parentBounds.x, bounds.y - parentBounds.y, bounds.width, bounds.height};
}

// The tolerance absorbs rounding from the placement maths; the text names the case and child in a
// failure.
void ExpectRect(const Rect& actual, const Rect& expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 0.01f) << what;
  EXPECT_NEAR(actual.y, expected.y, 0.01f) << what;
  EXPECT_NEAR(actual.width, expected.width, 0.01f) << what;
  EXPECT_NEAR(actual.height, expected.height, 0.01f) << what;
}

class LayoutTest : public uitest::UITestScene {
 protected:
  // Three children with preferred widths 10, 20, 30 and heights 5, 10, 15 (flexible width 0, 1, 0).
  std::vector<engine::GameObject*> ThreeChildren(engine::GameObject* group) {
    std::vector<engine::GameObject*> children;
    for (int i = 0; i < 3; ++i) {
      // Starts at 7 x 7, unlike any preferred size, so a child that the group did not resize is
      // easy to tell.
      auto* child = Add("c" + std::to_string(i), 0, 0, 7, 7, group);
      auto* element = child->AddComponent<LayoutElement>();
      element->settings.preferredWidth = 10.0f * (i + 1);
      element->settings.preferredHeight = 5.0f * (i + 1);
      // Gives squeezed groups a floor: three children need at least 15.
      element->settings.minWidth = 5;
      if (i == 1) element->settings.flexibleWidth = 1;
      children.push_back(child);
    }
    return children;
  }
};

struct HorizontalCase {
  const char* name;
  // Left, right, top, bottom.
  RectOffset padding;
  float spacing;
  TextAnchor alignment;
  bool controlWidth, controlHeight, expandWidth, expandHeight;
  float groupWidth;
  std::vector<Rect> expected;
};

TEST_F(LayoutTest, HorizontalGroupPlacesChildrenAsComputedByHand) {
  // Heights follow from the group's 100: in the first case the top padding of 10 and a height of 5
  // put the first child at y 85. In the third, 3 x 7 plus 2 x 2 is 25, leaving 37.5 on either
  // side. In the last, the minimum is 15 and the preferred total 60, so 37.5 lies halfway and the
  // second child gets 5 + 0.5 x 15 = 12.5.
  const HorizontalCase cases[] = {
      // Room 200 - 10 padding - 2*5 spacing = 180; preferred 60, the surplus 120 goes to the one flexible child.
      {"flexible child takes the surplus", {5, 5, 10, 10}, 5, TextAnchor::UpperLeft, true, true, false, false, 200,
       {{5, 85, 10, 5}, {20, 80, 140, 10}, {165, 75, 30, 15}}},
      // Expanding gives every child flexible 1: 120 / 3 = 40 more each.
      {"force expand shares the surplus", {0, 0, 0, 0}, 0, TextAnchor::UpperLeft, true, true, true, true, 180,
       {{0, 0, 50, 100}, {50, 0, 60, 100}, {110, 0, 70, 100}}},
      // Not controlling sizes: children keep 7 x 7, centred in the middle.
      {"uncontrolled sizes centred", {0, 0, 0, 0}, 2, TextAnchor::MiddleCenter, false, false, false, false, 100,
       {{37.5f, 46.5f, 7, 7}, {46.5f, 46.5f, 7, 7}, {55.5f, 46.5f, 7, 7}}},
      // Too little room: sizes lerp between minimum (5 each) and preferred.
      {"squeezed between min and preferred", {0, 0, 0, 0}, 0, TextAnchor::LowerRight, true, true, false, false, 37.5f,
       {{0, 0, 7.5f, 5}, {7.5f, 0, 12.5f, 10}, {20, 0, 17.5f, 15}}},
  };
  for (const auto& c : cases) {
    auto* groupObject = Add("group", 0, 0, c.groupWidth, 100);
    auto* group = groupObject->AddComponent<HorizontalLayoutGroup>();
    group->padding = c.padding;
    group->spacing = c.spacing;
    group->childAlignment = c.alignment;
    group->childControlWidth = c.controlWidth;
    group->childControlHeight = c.controlHeight;
    group->childForceExpandWidth = c.expandWidth;
    group->childForceExpandHeight = c.expandHeight;
    auto children = ThreeChildren(groupObject);
    Update();
    for (std::size_t i = 0; i < children.size(); ++i)
      ExpectRect(InParent(children[i]), c.expected[i], std::string(c.name) + " child " + std::to_string(i));
    // Clears the group and its children away before the next case builds its own.
    engine::Object::DestroyImmediate(groupObject);
  }
}

TEST_F(LayoutTest, VerticalGroupStacksFromTheTopAndReportsItsPreferredSize) {
  auto* groupObject = Add("group", 0, 0, 50, 200);
  auto* group = groupObject->AddComponent<VerticalLayoutGroup>();
  group->padding = {1, 2, 3, 4};
  group->spacing = 10;
  // The children need 57 of the 200 units; with expansion on, the other 143 would be shared out
  // among them.
  group->childForceExpandHeight = false;
  auto children = ThreeChildren(groupObject);
  Update();
  // From the top: 200 - 3 - 5 = 192, then 192 - 10 - 10 = 172, then 172 - 10 - 15 = 147. The width
  // is 50 less the side paddings 1 and 2, wider than any child prefers.
  ExpectRect(InParent(children[0]), {1, 192, 47, 5}, "first");
  ExpectRect(InParent(children[1]), {1, 172, 47, 10}, "second");
  ExpectRect(InParent(children[2]), {1, 147, 47, 15}, "third");
  EXPECT_FLOAT_EQ(group->preferredHeight(), 3 + 5 + 10 + 10 + 10 + 15 + 4);
  // Across the stacking direction the widest child counts, not the sum.
  EXPECT_FLOAT_EQ(group->preferredWidth(), 1 + 30 + 2);
}

struct GridCase {
  const char* name;
  GridLayoutGroup::Corner corner;
  GridLayoutGroup::Axis axis;
  GridLayoutGroup::Constraint constraint;
  int count;
  std::vector<Rect> expected;  // of the first, second and fourth child
};

TEST_F(LayoutTest, GridFillsCellsFromItsStartCornerAlongItsStartAxis) {
  // Cells of 20 with gaps of 5 repeat every 25 units. The flexible grid fits four in 100, so the
  // fourth is still in the first row at x 75. The start corner is that of the block of cells, not
  // of the group: in the second case the 2 x 2 block, 45 units a side, stays at the top left, its
  // lower right cell at (25, 55) comes first, and the next goes above it.
  const GridCase cases[] = {
      {"upper left, rows first, flexible", GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Horizontal,
       GridLayoutGroup::Constraint::Flexible, 0, {{0, 80, 20, 20}, {25, 80, 20, 20}, {75, 80, 20, 20}}},
      {"lower right, columns first, two rows", GridLayoutGroup::Corner::LowerRight, GridLayoutGroup::Axis::Vertical,
       GridLayoutGroup::Constraint::FixedRowCount, 2, {{25, 55, 20, 20}, {25, 80, 20, 20}, {0, 80, 20, 20}}},
      {"upper left, two columns", GridLayoutGroup::Corner::UpperLeft, GridLayoutGroup::Axis::Horizontal,
       GridLayoutGroup::Constraint::FixedColumnCount, 2, {{0, 80, 20, 20}, {25, 80, 20, 20}, {25, 55, 20, 20}}},
  };
  for (const auto& c : cases) {
    auto* groupObject = Add("grid", 0, 0, 100, 100);
    auto* grid = groupObject->AddComponent<GridLayoutGroup>();
    grid->cellSize = {20, 20};
    grid->spacing = {5, 5};
    grid->startCorner = c.corner;
    grid->startAxis = c.axis;
    grid->constraint = c.constraint;
    // Zero marks a case without a fixed count and leaves the grid's own default in place.
    if (c.count) grid->constraintCount = c.count;
    std::vector<engine::GameObject*> children;
    for (int i = 0; i < 4; ++i) children.push_back(Add("cell", 0, 0, 1, 1, groupObject));
    Update();
    ExpectRect(InParent(children[0]), c.expected[0], std::string(c.name) + " first");
    ExpectRect(InParent(children[1]), c.expected[1], std::string(c.name) + " second");
    // The third expected rectangle belongs to the fourth child, where the step to a second row or
    // column shows.
    ExpectRect(InParent(children[3]), c.expected[2], std::string(c.name) + " fourth");
    engine::Object::DestroyImmediate(groupObject);
  }
}

TEST_F(LayoutTest, ContentSizeFitterTakesTheGroupsPreferredSize) {
  auto* groupObject = Add("list", 0, 0, 10, 10);
  auto* group = groupObject->AddComponent<VerticalLayoutGroup>();
  group->spacing = 1;
  auto* fitter = groupObject->AddComponent<ContentSizeFitter>();
  fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
  // The two axes use different modes, so mixing them up would show: the height sums the preferred
  // heights and two gaps of 1 to 32, the width is the largest minimum, 5.
  fitter->horizontalFit = ContentSizeFitter::FitMode::MinSize;
  ThreeChildren(groupObject);
  Update();
  Rect size = groupObject->rectTransform()->rect();
  EXPECT_FLOAT_EQ(size.height, 5 + 10 + 15 + 2);
  EXPECT_FLOAT_EQ(size.width, 5);
}

TEST_F(LayoutTest, LayoutRunsOncePerChangeNotOncePerFrame) {
  auto* groupObject = Add("group", 0, 0, 100, 100);
  auto* group = groupObject->AddComponent<HorizontalLayoutGroup>();
  auto children = ThreeChildren(groupObject);
  Update();
  // Read after the first pass, so building the group is not counted and later checks are
  // differences from here.
  auto runs = CanvasUpdateRegistry::layoutRebuildCount();
  Update();
  Update();
  EXPECT_EQ(CanvasUpdateRegistry::layoutRebuildCount(), runs) << "an idle frame ran layout";

  group->spacing = 4;  // a plain field: noticed by the frame's pass
  Update();
  EXPECT_EQ(CanvasUpdateRegistry::layoutRebuildCount(), runs + 1);

  children[0]->SetActive(false);  // a child leaving the group
  Update();
  EXPECT_EQ(CanvasUpdateRegistry::layoutRebuildCount(), runs + 2);
  // Two children remain: 100 less the gap of 4 leaves 96, their preferred widths take 50, and the
  // other 46 is split into 23 each.
  ExpectRect(InParent(children[1]), {0, 0, 20 + 23, 100}, "second child moved to the front");

  // The child stays active but no longer takes up room, not even a gap, so the last one gets the
  // full width.
  children[1]->GetComponent<LayoutElement>()->settings.ignoreLayout = true;
  Update();
  EXPECT_EQ(CanvasUpdateRegistry::layoutRebuildCount(), runs + 3);
  ExpectRect(InParent(children[2]), {0, 0, 100, 100}, "the last child alone");
}

}  // namespace

namespace {

TEST_F(LayoutTest, AGridOfZeroPitchStacksItsCellsAtTheStart) {
  auto* groupObject = Add("grid", 0, 0, 100, 100);
  auto* grid = groupObject->AddComponent<GridLayoutGroup>();
  // With no cell size there is no step from one cell to the next, and dividing the width by it
  // cannot give a column count. The pass must still finish and give finite positions.
  grid->cellSize = {0, 0};
  auto* cell = Add("cell", 5, 5, 1, 1, groupObject);
  Add("cell", 5, 5, 1, 1, groupObject);
  Update();
  // y is 100 because a cell of no height has its bottom edge on the group's top edge.
  ExpectRect(InParent(cell), {0, 100, 0, 0}, "a zero-size cell at the top left");
}

}  // namespace
