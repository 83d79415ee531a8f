/*
 * Checks the layout and the fold animation of nested tab groups by reading transforms back after a
 * known number of loop steps. The fixture builds one outer group with a sub group inside each tab;
 * opening a sub group makes the outer one grow and push its later tabs down. Show needs loop steps
 * to reach its end state, while the effects of ShowDirect are read without any step.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/UITestScene.h"
#include "ui/UIScaleTabGroup.h"

namespace {

using engine::GameObject;
using qz::UIScaleTabGroup;

// A vertical accordion anchored at its top (pivot y 1): tabs 60 high, padding
// 10, four tabs, each holding a nested group 120 high.
class UIScaleTabGroupTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    auto* object = Add("Menu", 0, 0, 200, 100);
    object->rectTransform()->set_pivot({0.5f, 1});
    auto tab = GameObject::Create("Tab", object->transform(), true);
    tab->rectTransform()->set_sizeDelta({200, 60});
    group_ = object->AddComponent<UIScaleTabGroup>();
    group_->padding = {0, 10};
    group_->set_baseObject(tab->rectTransform());
    // Template, template size and padding are set before the count, since the tab positions come
    // from them: y = -10 - 60 * i.
    tabs_ = group_->SetTabCount(4);
    for (GameObject* each : tabs_) {
      auto sub = GameObject::Create("Sub", each->transform(), true);
      sub->rectTransform()->set_sizeDelta({200, 120});
      sub->rectTransform()->set_pivot({0.5f, 1});
      nested_.push_back(sub->AddComponent<UIScaleTabGroup>());
    }
  }
  float TabY(int i) const { return tabs_[static_cast<std::size_t>(i)]->transform()->localPosition().y; }
  // Rounds to whole steps at 30 a second: 0.1 gives 3.5 before the cast, so 3 steps.
  void Seconds(double seconds) {
    for (int i = 0; i < static_cast<int>(seconds * 30 + 0.5); ++i) loop_->Step();
  }

  UIScaleTabGroup* group_ = nullptr;
  std::vector<GameObject*> tabs_;
  std::vector<UIScaleTabGroup*> nested_;
};

TEST_F(UIScaleTabGroupTest, TabsAreLaidOutDownwardsAndTheGroupIsFolded) {
  ASSERT_EQ(tabs_.size(), 4u);
  // Four tabs of 60 plus the padding of 10 at both ends.
  EXPECT_FLOAT_EQ(group_->rectTransform()->sizeDelta().y, 260);
  EXPECT_FLOAT_EQ(TabY(0), -10);
  EXPECT_FLOAT_EQ(TabY(1), -70);
  EXPECT_FLOAT_EQ(TabY(2), -130);
  EXPECT_FLOAT_EQ(TabY(3), -190);
  EXPECT_FLOAT_EQ(group_->transform()->localScale().y, 0);
  group_->SetTabCount(2);
  // A surplus tab is switched off, not destroyed, so its pointer in tabs_ can still be read.
  EXPECT_FALSE(tabs_[2]->activeSelf());
  EXPECT_FLOAT_EQ(group_->rectTransform()->sizeDelta().y, 140);
}

TEST_F(UIScaleTabGroupTest, ShowingASubListUnfoldsItWhileTheLaterTabsSlideApart) {
  Seconds(0.1);  // engine time 0 would read as no animation
  nested_[1]->Show();
  loop_->Step();
  EXPECT_FLOAT_EQ(group_->rectTransform()->sizeDelta().y, 380) << "the full size from the first step";
  Seconds(0.25 - 1.0 / 30);
  // About half of a 0.5 s slide: -130 less half of 120. The tolerances absorb the rounding to
  // whole steps.
  EXPECT_NEAR(TabY(2), -190, 5);
  EXPECT_NEAR(nested_[1]->transform()->localScale().y, 0.5, 0.05);
  EXPECT_FLOAT_EQ(TabY(1), -70);
  Seconds(0.3);
  EXPECT_FLOAT_EQ(TabY(2), -250);
  EXPECT_FLOAT_EQ(TabY(3), -310);
  EXPECT_FLOAT_EQ(nested_[1]->transform()->localScale().y, 1);
}

TEST_F(UIScaleTabGroupTest, OpeningASiblingFoldsTheOpenOne) {
  nested_[1]->ShowDirect();
  EXPECT_FLOAT_EQ(TabY(2), -250);
  Seconds(0.1);
  nested_[2]->Show();
  EXPECT_EQ(group_->hideOffsetIndex, 1);
  EXPECT_EQ(group_->showOffsetIndex, 2);
  Seconds(0.55);
  EXPECT_FALSE(nested_[1]->active);
  EXPECT_FLOAT_EQ(nested_[1]->transform()->localScale().y, 0);
  EXPECT_TRUE(nested_[2]->active);
  EXPECT_FLOAT_EQ(nested_[2]->transform()->localScale().y, 1);
  EXPECT_FLOAT_EQ(TabY(2), -130) << "tab 2 moved up by the folded size";
  // List 1 gives back 120 while list 2 takes 120, so tab 3 ends where it began: -190 - 120.
  EXPECT_FLOAT_EQ(TabY(3), -310) << "tab 3 moved by the difference";
}

TEST_F(UIScaleTabGroupTest, ATopLevelGroupOnlyUnfoldsItself) {
  group_->ShowDirect();
  EXPECT_TRUE(group_->active);
  EXPECT_FLOAT_EQ(group_->transform()->localScale().y, 1);
  EXPECT_FLOAT_EQ(TabY(3), -190);
}

}  // namespace
