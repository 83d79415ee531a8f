/*
 * Checks paging on top of a scroll list: a component on the view derives the page count from the
 * list's data, keeps dots and arrows in step with the current page, and slides the content until a
 * page is centred. The fixture connects the view, the dots, the arrows and the list, and
 * initializes the list for nine entries; each test then calls Reset with its own count. A page
 * change takes effect at once in currentPage, while the content follows over later loop steps.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/Image.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UITestScene.h"
#include "support/TestSupport.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollOnCenter.h"

namespace {

using engine::GameObject;

// A horizontal list of pages 500 wide, three entries of 100 a page, in a
// 500 x 300 view, with page dots (the first one red) and arrows.
class UIScrollOnCenterTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    GameObject* view = Add("List", 0, 0, 500, 300);
    scroll_ = view->AddComponent<engine::ui::ScrollRect>();
    scroll_->vertical = false;
    scroll_->inertia = false;
    center_ = view->AddComponent<qz::UIScrollOnCenter>();
    GameObject* dots = Add("Dots", 0, 0, 100, 20);
    // The only dot made here; its colour is the one expected on the current page's dot later, and
    // Reset brings the number of dots up to the number of pages.
    Add("Point", 0, 0, 10, 10, dots)->AddComponent<engine::ui::Image>()->set_color({1, 0, 0, 1});
    GameObject* arrows = Add("Arrows", 0, 0, 100, 20);
    Add("Image_Prev", 0, 0, 10, 10, arrows);
    Add("Image_Next", 0, 0, 10, 10, arrows);
    center_->set_pagePoint(dots);
    center_->set_pageSwitch(arrows);
    auto content = GameObject::Create("Content", view->transform(), true);
    content->rectTransform()->set_anchorMin({0, 1});
    content->rectTransform()->set_anchorMax({0, 1});
    content->rectTransform()->set_pivot({0, 1});
    GameObject::Create("ScrollItem", content->transform(), true)->rectTransform()->set_sizeDelta({500, 100});
    list_ = content->AddComponent<qz::UIScrollContent>();
    list_->spacing = {500, 100};
    // Runs after the dots, arrows and content exist, since it is the first call that has pages to
    // lay out.
    list_->Initialize(9);
  }
  float ContentX() const { return list_->rectTransform()->anchoredPosition().x; }
  // Steps until the slide reports its end, with a cap of 100 steps so that a slide that never ends
  // fails the test instead of hanging it.
  void Centre() {
    for (int i = 0; i < 100 && center_->lerpToCenter; ++i) loop_->Step();
    ASSERT_FALSE(center_->lerpToCenter);
  }

  engine::ui::ScrollRect* scroll_ = nullptr;
  qz::UIScrollOnCenter* center_ = nullptr;
  qz::UIScrollContent* list_ = nullptr;
};

TEST_F(UIScrollOnCenterTest, PagesDotsAndArrowsFollowTheData) {
  list_->Reset(7);
  // Seven entries at three a page: two full pages and one holding a single entry.
  EXPECT_EQ(center_->maxPage, 3);
  auto dots = center_->image_PagePoints();
  ASSERT_EQ(dots.size(), 3u);
  EXPECT_EQ(dots[0]->color(), (engine::Color{1, 0, 0, 1}));
  EXPECT_NEAR(dots[1]->color().r, 140.0 / 255, 1e-6);
  EXPECT_FALSE(center_->image_Prev()->activeSelf());
  EXPECT_TRUE(center_->image_Next()->activeSelf());
  center_->MoveToNext();
  center_->MoveToNext();
  center_->MoveToNext();
  EXPECT_EQ(center_->currentPage, 2) << "clamped to the last page";
  EXPECT_TRUE(center_->image_Prev()->activeSelf());
  EXPECT_FALSE(center_->image_Next()->activeSelf());
  EXPECT_EQ(center_->image_PagePoints()[2]->color(), (engine::Color{1, 0, 0, 1}));
  Centre();
  // Page 2 lies two page widths to the left: -2 * 500.
  EXPECT_FLOAT_EQ(ContentX(), -1000);
}

TEST_F(UIScrollOnCenterTest, OnePageHidesTheDotsWhenAsked) {
  // Set before Reset, which is where the dots are shown or hidden.
  center_->OnePageClosePoint = true;
  list_->Reset(2);
  EXPECT_EQ(center_->maxPage, 1);
  EXPECT_FALSE(center_->pagePoint()->activeSelf());
}

struct DragCase {
  const char* name;
  float dragged;  // to the left
  int page;
};

class UIScrollOnCenterDrags : public UIScrollOnCenterTest, public ::testing::WithParamInterface<DragCase> {};

TEST_P(UIScrollOnCenterDrags, MoreThanAQuarterPageTurnsThePage) {
  list_->Reset(9);
  // The event data is null and the content is moved by hand between the two calls, so the page is
  // chosen from the content's position and not from a pointer.
  center_->OnBeginDrag(nullptr);
  list_->rectTransform()->set_anchoredPosition({-GetParam().dragged, 0});
  center_->OnEndDrag(nullptr);
  EXPECT_EQ(center_->currentPage, GetParam().page);
  Centre();
  EXPECT_FLOAT_EQ(ContentX(), -500.0f * static_cast<float>(GetParam().page));
}

// A quarter of a page is 125 units, so 130 turns the page and 120 falls back. 700 is one whole
// page and 200 more; the rest is again over 125, which gives page 2.
INSTANTIATE_TEST_SUITE_P(Cases, UIScrollOnCenterDrags,
                         ::testing::Values(DragCase{"Left130", 130, 1}, DragCase{"Left120", 120, 0},
                                           DragCase{"Left700", 700, 2}),
                         [](const ::testing::TestParamInfo<DragCase>& info) { return testsupport::CaseName(info.param.name); });

}  // namespace
