/*
 * Tests how a scroll view converts between its own units and those of the content's parent, and
 * how it calls its listeners. The parameterised suite builds the same picture three ways, sets a
 * normalized position and compares the content's anchored position with the table. Two more
 * fixtures cover a listener list cleared while it runs and wheel steps with clamping. A normalized
 * position of 1 is the top end and 0 the bottom; a rising anchored y moves the content up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/UITestScene.h"
#include "support/TestSupport.h"

namespace {

using engine::GameObject;
using engine::ui::ScrollRect;

// A 200 x 200 view at (100, 100) of the canvas with a content 1,000 units tall
// in view units, its top on the view's top, placed in one of three ways.
enum class Placement { ChildOfTheView, BelowAScaledHolder, OutsideTheView };

struct PositionCase {
  std::string name;
  Placement placement;
  float normalized;
  float anchoredY;  // where the content's anchored position ends up
};

class ScrollRectPosition : public uitest::UITestScene, public ::testing::WithParamInterface<PositionCase> {
 protected:
  engine::RectTransform* Content(GameObject* view) {
    GameObject* parent = view;
    engine::Vector2 size{200, 1000};
    if (GetParam().placement == Placement::BelowAScaledHolder) {
      parent = Add("holder", 0, 0, 100, 100, view);
      TopLeft(*parent->rectTransform());
      parent->rectTransform()->set_localScale({2, 2, 1});
      // The holder doubles what is below it, so 100 x 500 here covers 200 x 1,000 view units.
      size = {100, 500};
    }
    if (GetParam().placement == Placement::OutsideTheView) {
      GameObject* content = Add("content", 100, 300, 200, 1000);
      // The view is not the parent here, so the numbers are the canvas's: with the pivot at the
      // top, y 300 matches the view's top, 100 + 200. Scrolling by 600 from there gives the 900 of
      // the table.
      content->rectTransform()->set_pivot({0, 1});
      return content->rectTransform();
    }
    GameObject* content = Add("content", 0, 0, size.x, size.y, parent);
    TopLeft(*content->rectTransform());
    return content->rectTransform();
  }
  // Anchors and pivot share the parent's top left corner, so position zero is the top end and y
  // afterwards equals the distance scrolled in the parent's units.
  static void TopLeft(engine::RectTransform& rect) {
    rect.set_anchorMin({0, 1});
    rect.set_anchorMax({0, 1});
    rect.set_pivot({0, 1});
    rect.set_anchoredPosition({0, 0});
  }
};

TEST_P(ScrollRectPosition, ANormalizedPositionMovesTheContentAndIsReportedBack) {
  GameObject* view = Add("view", 100, 100, 200, 200);
  auto* scroll = view->AddComponent<ScrollRect>();
  engine::RectTransform* content = Content(view);
  scroll->set_content(content);
  std::vector<float> heard;
  scroll->AddValueChangedListener([&](engine::Vector2 position) { heard.push_back(position.y); });
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1, 1e-4) << "the content's top is on the view's";

  scroll->set_verticalNormalizedPosition(GetParam().normalized);
  EXPECT_NEAR(content->anchoredPosition().y, GetParam().anchoredY, 1e-2);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), GetParam().normalized, 1e-4);
  ASSERT_EQ(heard.size(), 1u);
  EXPECT_NEAR(heard[0], GetParam().normalized, 1e-4);
}

// 800 view units are hidden; a quarter of the way up from the bottom leaves
// 200 of them below, so the content moves up by 600 view units.
INSTANTIATE_TEST_SUITE_P(
    Table, ScrollRectPosition,
    ::testing::Values(PositionCase{"child of the view", Placement::ChildOfTheView, 0.25f, 600},
                      PositionCase{"below a holder scaled twice", Placement::BelowAScaledHolder, 0.25f, 300},
                      PositionCase{"outside the view", Placement::OutsideTheView, 0.25f, 900},
                      PositionCase{"the bottom end", Placement::ChildOfTheView, 0, 800}),
    [](const auto& info) { return testsupport::CaseName(info.param.name); });

class ScrollRectListeners : public uitest::UITestScene {};

TEST_F(ScrollRectListeners, AClearWhileTheyRunLetsThisChangeFinishAndKeepsListenersAddedMeanwhile) {
  GameObject* view = Add("view", 100, 100, 200, 200);
  auto* scroll = view->AddComponent<ScrollRect>();
  // Spans -800 to 200 in the view, so the content starts at the top end and both positions set
  // below are real changes.
  GameObject* content = Add("content", 0, -800, 200, 1000, view);
  scroll->set_content(content->rectTransform());
  std::vector<std::string> heard;
  scroll->AddValueChangedListener([&](engine::Vector2) {
    heard.push_back("first");
    // Clearing removes the running listener too, and its closure still reads its captures
    // afterwards, so the callable has to outlive the clear.
    scroll->RemoveAllValueChangedListeners();
    scroll->AddValueChangedListener([&](engine::Vector2) { heard.push_back("added"); });
  });
  scroll->AddValueChangedListener([&](engine::Vector2) { heard.push_back("second"); });

  scroll->set_verticalNormalizedPosition(0.5f);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second"}));
  // The listener added during the first change is the one left, so this change adds a single
  // entry.
  scroll->set_verticalNormalizedPosition(0.25f);
  EXPECT_EQ(heard, (std::vector<std::string>{"first", "second", "added"}));
}

class ScrollRectWheel : public uitest::InputTestScene {};

TEST_F(ScrollRectWheel, AWheelStepMovesAContentBelowAScaledHolderByTheStepInViewUnits) {
  GameObject* view = Box("view", 100, 100, 200, 200);
  auto* scroll = view->AddComponent<ScrollRect>();
  scroll->horizontal = false;
  scroll->movementType = ScrollRect::MovementType::Clamped;
  // Doubled, the 500 tall content reaches from -800 to 200 in the view: it starts at the top end,
  // with 800 view units hidden below.
  GameObject* holder = Add("holder", 0, -800, 100, 100, view);
  holder->rectTransform()->set_localScale({2, 2, 1});
  GameObject* content = Add("content", 0, 0, 100, 500, holder);
  scroll->set_content(content->rectTransform());
  Play(R"({"frame": 1, "type": "move", "x": 200, "y": 200}
{"frame": 1, "type": "scroll", "x": 0, "y": -50})");
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().y, 25, 1e-3) << "50 view units are 25 of the holder's";
  // Far past the top end, the clamp stops it at the end in the holder's units too.
  Play(R"({"frame": 1, "type": "scroll", "x": 0, "y": -5000})");
  // The hidden 800 view units are 400 of the holder's, which the 2,500 asked for cannot pass.
  EXPECT_NEAR(content->rectTransform()->anchoredPosition().y, 400, 1e-3);
}

}  // namespace
