/*
 * Checks a pager that settles a scroll view on whole cells, driven both by direct calls and by
 * scripted pointer input. A release or a Snap call picks a target cell and starts a timed slide,
 * the loop steps carry the content there, and the completion callback reports the landing;
 * MoveToIndex goes there without a slide. With wrapping on, each landing on an end cell also
 * reorders the children, so a cell's position and its original index differ. The fixture logs
 * releases and landings in two vectors that the tests compare.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/ScrollRect.h"
#include "support/TestSupport.h"
#include "ui/UIScrollSnap.h"

namespace {

using engine::GameObject;
using engine::ui::ScrollRect;
using qz::UIScrollSnap;

// A pager of five 300-wide cells ("Cell0" .. "Cell4") in a 300-wide view at
// (100, 100) on a real canvas, starting at cell 1.
class UIScrollSnapTest : public uitest::InputTestScene {
 protected:
  void SetUp() override {
    InputTestScene::SetUp();
    GameObject* view = Box("Pager", 100, 100, 300, 300);
    scroll_ = view->AddComponent<ScrollRect>();
    scroll_->vertical = false;
    scroll_->inertia = false;
    // Unrestricted leaves the content where the pager puts it, even past its ends.
    scroll_->movementType = ScrollRect::MovementType::Unrestricted;
    auto content = GameObject::Create("Content", view->transform(), true);
    content->rectTransform()->set_anchorMin({0, 1});
    content->rectTransform()->set_anchorMax({0, 1});
    content->rectTransform()->set_pivot({0, 1});
    content->rectTransform()->set_sizeDelta({1500, 300});
    content->AddComponent<engine::ui::GridLayoutGroup>()->cellSize = {300, 300};
    scroll_->set_content(content->rectTransform());
    // The name's fifth character is the original index, which Order reads back after cells have
    // been moved.
    for (int i = 0; i < 5; ++i) {
      auto cell = GameObject::Create("Cell" + std::to_string(i), content->transform(), true);
      cell->AddComponent<engine::ui::LayoutElement>();
    }
    snap_ = view->AddComponent<UIScrollSnap>();
    snap_->startingIndex = 1;
    snap_->onRelease.push_back([this](int cell) { released_.push_back(cell); });
    // Packs both callback arguments into one number: landing on index 1 with the kind 7 registered
    // here gives 107.
    snap_->SetOnLerpComplete([this](int index, int kind) { landed_.push_back(index * 100 + kind); }, 7);
    // startingIndex and the callbacks are set before this step, in which Start reads the index.
    // The clear then drops whatever Start reported, so tests see only their own releases.
    loop_->Step();  // Start
    released_.clear();
  }
  void FinishSlide() {
    // 30 frames are about a second, well beyond the 200 ms of a slide.
    for (int frame = 0; frame < 30 && snap_->isLerping; ++frame) loop_->Step();
    ASSERT_FALSE(snap_->isLerping);
  }
  float ContentX() const { return snap_->content()->anchoredPosition().x; }
  // Child order as digits: "12340" means Cell0 has become the last child.
  std::string Order() const {
    std::string names;
    for (const auto& child : snap_->content()->children()) names += child->name().substr(4);
    return names;
  }
  // A press at x = 250, then steps moves of dx each, one per frame, then the release.
  void Drag(int steps, float dx) {
    std::string lines;
    auto line = [&](const char* type, int frame, float x) {
      lines += std::string("{\"frame\": ") + std::to_string(frame) + ", \"type\": \"" + type + "\", \"x\": " +
               std::to_string(x) + ", \"y\": 250}\n";
    };
    float x = 250;
    // The release repeats the last x one frame later, so it adds no movement of its own.
    line("down", 1, x);
    for (int i = 0; i < steps; ++i) line("move", 2 + i, x += dx);
    line("up", 2 + steps, x);
    Play(lines);
  }

  ScrollRect* scroll_ = nullptr;
  UIScrollSnap* snap_ = nullptr;
  std::vector<int> released_;
  std::vector<int> landed_;
};

TEST_F(UIScrollSnapTest, StartsOnTheStartingCellWithoutASlide) {
  EXPECT_EQ(snap_->maxCellIndex(), 4);
  EXPECT_EQ(snap_->cellIndex, 1);
  EXPECT_FLOAT_EQ(ContentX(), -300);
  EXPECT_FALSE(snap_->isLerping);
}

TEST_F(UIScrollSnapTest, AnIndexOutOfRangeIsReportedAsTheCurrentCellAndSlidesBack) {
  // Moved 40 units off cell 1, so that the slide back has a distance to cover.
  snap_->content()->set_anchoredPosition({-340, 0});
  snap_->SnapToIndex(7);
  EXPECT_EQ(released_, std::vector<int>{1});
  FinishSlide();
  EXPECT_EQ(snap_->cellIndex, 1);
  EXPECT_FLOAT_EQ(ContentX(), -300);
  EXPECT_EQ(landed_, std::vector<int>{107});
}

TEST_F(UIScrollSnapTest, TheSlideIsLinearInWallClockTime) {
  // From cell 1 to cell 2, -300 to -600.
  snap_->SnapToNext();
  // 300 units in 200 ms: 50 units in each frame of 33 ms.
  std::vector<float> steps;
  float before = ContentX();
  while (snap_->isLerping && steps.size() < 30) {
    loop_->Step();
    steps.push_back(before - ContentX());
    before = ContentX();
  }
  // 300 / 50 is six full frames. The first and last samples are left out below, as they may cover
  // only part of a frame's way.
  ASSERT_GE(steps.size(), 6u);
  for (std::size_t i = 1; i + 1 < steps.size(); ++i) EXPECT_NEAR(steps[i], 50, 0.01) << "frame " << i;
  FinishSlide();
  EXPECT_FLOAT_EQ(ContentX(), -600);
}

TEST_F(UIScrollSnapTest, WrapAroundRunsFromTheLastCellToTheFirstWithoutAJump) {
  snap_->wrapAround = true;
  // Placed directly: landed_ below holds nothing for this move.
  snap_->MoveToIndex(3);
  snap_->SnapToNext();
  FinishSlide();
  // The landing on Cell4 moves Cell0 behind it, so Cell4 is now the child at position 3 and the
  // content is set back from -1200 to -900. The view shows the same cell as before, and a next
  // cell exists again.
  EXPECT_EQ(snap_->cellIndex, 3) << "the first cell moved to the end";
  EXPECT_EQ(Order(), "12340");
  EXPECT_FLOAT_EQ(ContentX(), -900) << "still showing Cell4";
  EXPECT_EQ(snap_->CurrentIndex(), 4);
  snap_->SnapToNext();
  FinishSlide();
  EXPECT_EQ(snap_->CurrentIndex(), 0) << "after the last cell comes the first";
  EXPECT_EQ(Order(), "23401");
  EXPECT_EQ(snap_->content()->children()[3]->name(), "Cell0") << "shown at cell 3";
  // Index 4, then index 0, each with kind 7: the callback gets original indices, not positions.
  EXPECT_EQ(landed_, (std::vector<int>{407, 7}));
  snap_->SnapToPrev();
  FinishSlide();
  // In the order 23401 the step back goes from position 3 to position 2, which holds Cell4.
  EXPECT_EQ(snap_->CurrentIndex(), 4);
}

struct DragCase {
  const char* name;
  int steps;
  float dx;
  int cell;
};

// The drag threshold is static and outlives the test, so it is saved and put back. At 0 the first
// move already counts as a drag, which lets the cases work with distances of a few units.
class UIScrollSnapDrags : public UIScrollSnapTest, public ::testing::WithParamInterface<DragCase> {
 protected:
  void SetUp() override {
    UIScrollSnapTest::SetUp();
    threshold_ = engine::ui::EventSystem::pixelDragThreshold;
    engine::ui::EventSystem::pixelDragThreshold = 0;
  }
  void TearDown() override {
    engine::ui::EventSystem::pixelDragThreshold = threshold_;
    UIScrollSnapTest::TearDown();
  }
  int threshold_ = 0;
};

TEST_P(UIScrollSnapDrags, AShortSlowDragSpringsBackALongerOneTurnsOneCell) {
  Drag(GetParam().steps, GetParam().dx);
  FinishSlide();
  EXPECT_EQ(snap_->cellIndex, GetParam().cell);
  EXPECT_FLOAT_EQ(ContentX(), -300.0f * static_cast<float>(GetParam().cell));
}

// The first step starts the drag, so the content follows one step less.
INSTANTIATE_TEST_SUITE_P(Cases, UIScrollSnapDrags,
                         ::testing::Values(DragCase{"Left10UnitsSlowly", 11, -1, 1}, DragCase{"Left20UnitsSlowly", 21, -1, 2},
                                           DragCase{"Right20UnitsSlowly", 21, 1, 0},
                                           DragCase{"FlickLeft", 2, -36, 2}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return testsupport::CaseName(info.param.name); });

TEST_F(UIScrollSnapTest, AFastStepTurnsTheCellEvenBelowTheDistanceThreshold) {
  // Lifts the distance threshold beyond the 40 units dragged below, so that only the speed can
  // turn the cell.
  snap_->triggerPercent = 50;
  engine::ui::EventSystem::pixelDragThreshold = 0;
  Drag(2, -40);  // 40 units in a frame of 33 ms: 1.2 units per ms
  engine::ui::EventSystem::pixelDragThreshold = 10;
  FinishSlide();
  EXPECT_EQ(snap_->cellIndex, 2);
}

TEST_F(UIScrollSnapTest, UnshiftingKeepsTheViewStill) {
  auto extra = GameObject::Create("CellX", nullptr, true);
  extra->AddComponent<engine::ui::LayoutElement>();
  snap_->UnshiftLayoutElement(extra.get());
  // The new cell goes in front, so the shown cell's position rises from 1 to 2 and the content
  // shifts by one more cell width to -600. Six cells of 300 make the width 1800.
  EXPECT_EQ(snap_->LayoutElementCount(), 6);
  EXPECT_EQ(snap_->cellIndex, 2);
  EXPECT_FLOAT_EQ(ContentX(), -600);
  EXPECT_FLOAT_EQ(snap_->content()->sizeDelta().x, 1800);
}

}  // namespace
