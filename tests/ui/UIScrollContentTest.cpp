/*
 * Checks a recycling scroll list, in which a fixed pool of slots shows a moving window of a longer
 * run of entries. Initialize sizes the content and builds the hidden pool, Reset shows a number of
 * entries, and wheel input then moves the content so that slots are given new entries. The list
 * reports through two callbacks, which the fixture records in shown_, asked_ and root_; the tests
 * compare these records with the active slots and their positions. Initialize comes before Reset
 * in each test that calls both.
 */
#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/ScrollRect.h"
#include "support/TestSupport.h"
#include "ui/UIScrollContent.h"

namespace {

using engine::GameObject;
using engine::RectTransform;
using engine::ui::ScrollRect;
using qz::UIScrollContent;

// A vertical list on a real canvas: a scroll view of 300 x 400 at (100, 100)
// whose content is anchored at its top left, and a 100 x 80 item template;
// pitch (100, 80). The test script's item callback records, per slot, the
// entry it was last asked to show.
class UIScrollContentTest : public uitest::InputTestScene {
 protected:
  void SetUp() override {
    InputTestScene::SetUp();
    GameObject* view = Box("ScrollView", 100, 100, 300, 400);
    scroll_ = view->AddComponent<ScrollRect>();
    scroll_->horizontal = false;
    scroll_->inertia = false;
    scroll_->movementType = ScrollRect::MovementType::Clamped;
    auto content = GameObject::Create("Content", view->transform(), true);
    RectTransform* rect = content->rectTransform();
    rect->set_anchorMin({0, 1});
    rect->set_anchorMax({0, 1});
    rect->set_pivot({0, 1});
    rect->set_anchoredPosition({0, 0});
    // The template is put under the content before the list component is added; the tests never
    // assign it, and reach it through scrollItem().
    auto item = GameObject::Create("ScrollItem", content->transform(), true);
    item->rectTransform()->set_sizeDelta({100, 80});
    list_ = content->AddComponent<UIScrollContent>();
    list_->spacing = {100, 80};
    // The return value matters: false refuses the entry and ends the pass. With refuse_ at -1 no
    // real entry is refused.
    list_->onItemChange = [this](int data, int slot) {
      shown_[slot] = data;
      asked_.push_back(data);
      return data != refuse_;
    };
    list_->onRootChange = [this](int data) { root_ = data; };
  }

  // Entries of the visible slots, each checked to sit where its entry belongs.
  std::set<int> Visible() {
    std::set<int> entries;
    auto items = list_->scrollItems();
    for (int slot = 0; slot < static_cast<int>(items.size()); ++slot) {
      if (!items[static_cast<std::size_t>(slot)]->gameObject()->activeSelf()) continue;
      int data = shown_.at(slot);
      engine::Vector2 expected{50.0f + 100.0f * static_cast<float>(data % 3), -40.0f - 80.0f * static_cast<float>(data / 3)};
      EXPECT_EQ(items[static_cast<std::size_t>(slot)]->anchoredPosition(), expected) << "entry " << data;
      entries.insert(data);
    }
    return entries;
  }
  static std::set<int> Range(int first, int last) {
    std::set<int> range;
    for (int i = first; i <= last; ++i) range.insert(i);
    return range;
  }
  // The mouse wheel over the view, amount units down, times times.
  void ScrollDown(float amount, int times = 1) {
    // The pointer first moves into the view, since the wheel acts on what lies under it. Each
    // wheel event then gets a frame of its own, from frame 2 on, with a negative y for down.
    std::string lines = "{\"frame\": 1, \"type\": \"move\", \"x\": 250, \"y\": 300}\n";
    for (int i = 0; i < times; ++i)
      lines += "{\"frame\": " + std::to_string(2 + i) + ", \"type\": \"scroll\", \"x\": 0, \"y\": " +
               std::to_string(-amount) + "}\n";
    Play(lines);
  }
  int ContentChildren() const { return list_->transform()->childCount(); }

  ScrollRect* scroll_ = nullptr;
  UIScrollContent* list_ = nullptr;
  // Keyed by slot, so a recycled slot overwrites its earlier entry; asked_ keeps the whole
  // sequence.
  std::map<int, int> shown_;
  std::vector<int> asked_;
  int refuse_ = -1;
  // A value no entry can have, so a callback that never ran is told apart from root 0.
  int root_ = -99;
};

TEST_F(UIScrollContentTest, InitializeBuildsAScreenfulPoolHiddenAndSizesTheContent) {
  std::size_t initialized = 0;
  list_->onInitialize = [&](const std::vector<RectTransform*>& items) { initialized = items.size(); };
  list_->Initialize(50);
  EXPECT_EQ(list_->horizontalCount, 3);
  // 400 / 80 = 5 lines fill the view, and two spare lines let the window slide without a gap.
  EXPECT_EQ(list_->verticalCount, 7);
  EXPECT_EQ(initialized, 21u);
  // Equal to the pool size, so the template does not remain as an additional child.
  EXPECT_EQ(ContentChildren(), 21);
  // 50 entries in threes need 17 lines, the last one partly filled: 17 * 80 = 1360.
  EXPECT_EQ(list_->rectTransform()->sizeDelta(), (engine::Vector2{300, 1360}));
  EXPECT_TRUE(asked_.empty()) << "the initializing pass asks nothing";
  EXPECT_TRUE(Visible().empty());
}

struct ScrollCase {
  const char* name;
  float scrolled;
  int root;
  int first, last;
};

class UIScrollContentPositions : public UIScrollContentTest, public ::testing::WithParamInterface<ScrollCase> {};

TEST_P(UIScrollContentPositions, WheelScrollingRecyclesSlotsByLine) {
  list_->Initialize(50);
  list_->Reset(50);
  // Seven lines of three, starting at the first entry.
  EXPECT_EQ(Visible(), Range(0, 20));
  if (GetParam().scrolled > 0) ScrollDown(GetParam().scrolled);
  EXPECT_FLOAT_EQ(list_->rectTransform()->anchoredPosition().y, GetParam().scrolled);
  EXPECT_EQ(root_, GetParam().root);
  EXPECT_EQ(Visible(), Range(GetParam().first, GetParam().last));
  EXPECT_EQ(ContentChildren(), 21);
}

INSTANTIATE_TEST_SUITE_P(Cases, UIScrollContentPositions,
                         ::testing::Values(ScrollCase{"AtTop", 0, 0, 0, 20}, ScrollCase{"OneAndAHalfLines", 120, 3, 0, 20},
                                           ScrollCase{"TwoAndAHalfLines", 200, 6, 3, 23}),
                         [](const ::testing::TestParamInfo<ScrollCase>& info) { return testsupport::CaseName(info.param.name); });

TEST_F(UIScrollContentTest, AThousandEntriesScrolledToTheEndStayInThePool) {
  list_->Initialize(1000);
  list_->Reset(1000);
  asked_.clear();
  // 80 events of 400 ask for 32000 units, more than the content has, so the clamped end is
  // reached.
  ScrollDown(400, 80);
  EXPECT_EQ(ContentChildren(), 21) << "no item beyond the pool";
  // 1000 entries make 334 lines; the view's own 400 stays covered.
  EXPECT_FLOAT_EQ(list_->rectTransform()->anchoredPosition().y, 80.0f * 334 - 400);
  ASSERT_FALSE(asked_.empty());
  EXPECT_GE(*std::min_element(asked_.begin(), asked_.end()), 0);
  EXPECT_EQ(*std::max_element(asked_.begin(), asked_.end()), 999) << "never asked past the last entry";
  // At 26320 the root line is (26320 - 40) / 80 = 328 rounded down, and 328 * 3 = 984.
  EXPECT_EQ(root_, 984);
  EXPECT_EQ(Visible(), Range(981, 999));
}

TEST_F(UIScrollContentTest, AnEntryTheScriptRefusesHidesEveryLaterSlotOfThePass) {
  list_->Initialize(50);
  refuse_ = 7;
  list_->Reset(50);
  EXPECT_EQ(Visible(), Range(0, 6));
  EXPECT_EQ(asked_.back(), 7) << "nothing is asked after the refusal";
}

TEST_F(UIScrollContentTest, NoEntriesHideEverySlot) {
  list_->border = {0, 5};
  list_->Initialize(0);
  list_->Reset(0);
  EXPECT_TRUE(Visible().empty());
  EXPECT_TRUE(asked_.empty());
  EXPECT_FLOAT_EQ(list_->rectTransform()->sizeDelta().y, -10);
}

TEST_F(UIScrollContentTest, ResetToAnEntryPutsItsLineAtTheTopClampedAtTheEnd) {
  list_->Initialize(50);
  list_->Reset(50, 30);
  EXPECT_FLOAT_EQ(list_->rectTransform()->anchoredPosition().y, 800);
  EXPECT_EQ(root_, 27) << "line 9 is the root until line 10 is half a pitch past the top";
  list_->Reset(50, 48);
  EXPECT_FLOAT_EQ(list_->rectTransform()->anchoredPosition().y, 960);
}

TEST_F(UIScrollContentTest, WithoutATemplateOnlyTheCountIsStored) {
  GameObject::DestroyImmediate(list_->scrollItem()->gameObject());
  list_->Initialize(10);
  EXPECT_EQ(list_->maxCount, 10);
  EXPECT_TRUE(list_->scrollItems().empty());
}

TEST_F(UIScrollContentTest, AZeroPitchIsRefusedInsteadOfDividedBy) {
  list_->spacing = {100, 0};
  testsupport::LogCapture log;
  list_->Initialize(50);
  list_->Reset(50);
  EXPECT_TRUE(log.Contains("UIScrollContent Content: spacing must be positive"));
  // Only the template is left under the content: no pool was built.
  EXPECT_EQ(ContentChildren(), 1);
  EXPECT_TRUE(asked_.empty());
}

}  // namespace
