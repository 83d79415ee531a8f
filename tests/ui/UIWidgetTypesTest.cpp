/*
 * Checks that screen templates written in JSON turn into the widgets with their settings in place.
 * The fixture registers the widget types, a test instantiates a template, and the resulting
 * components are then read back. Besides plain values this covers references written as object
 * names, links that widgets find among their relatives, and the error text for a setting of the
 * wrong shape.
 */
#include <gtest/gtest.h>

#include "engine/GameObject.h"
#include "engine/SceneManager.h"
#include "engine/ui/UITestScene.h"
#include "engine/ui/WidgetTypes.h"
#include "ui/UIPolygon.h"
#include "ui/UIScaleTabGroup.h"
#include "ui/UIScrollContent.h"
#include "ui/UIScrollOnCenter.h"
#include "ui/UIScrollSnap.h"
#include "ui/UIWidgetTypes.h"

namespace {

using nlohmann::json;

// Fills the type tables of both the engine widgets and the qz widgets before a test, because the
// templates mix them: ScrollRect stands beside UIScrollOnCenter on one object.
class UIWidgetTypesTest : public uitest::UITestScene {
 protected:
  void SetUp() override {
    UITestScene::SetUp();
    engine::ui::RegisterWidgetTypes();
    qz::RegisterUIWidgetTypes();
  }
};

TEST_F(UIWidgetTypesTest, ScreenTemplatesCarryTheWidgetsAndTheirSettings) {
  auto screen = engine::SceneManager::Instantiate(json::parse(R"({
    "name": "Bag", "rect": {"sizeDelta": [300, 400]},
    "components": [{"type": "ScrollRect"}, {"type": "UIScrollOnCenter", "moveRange": 0.4, "pagePoint": "Dots"},
                   {"type": "UIScrollSnap", "wrapAround": true, "triggerPercent": 8}],
    "children": [
      {"name": "Dots", "rect": {}},
      {"name": "Content", "rect": {}, "components": [{"type": "UIScrollContent", "spacing": [100, 80], "autoFit": true}],
       "children": [{"name": "ScrollItem", "rect": {}}]},
      {"name": "Tabs", "rect": {}, "components": [{"type": "UIScaleTabGroup", "padding": [0, 10], "baseObject": "Tab"}],
       "children": [{"name": "Tab", "rect": {"sizeDelta": [200, 60]}}]},
      {"name": "Chart", "rect": {}, "components": [{"type": "UIPolygon", "Sides": 3, "Thickness": 2}]}]})"),
                                                     canvasObject_->transform());
  auto* list = screen->GetComponentInChildren<qz::UIScrollContent>();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->spacing, (engine::Vector2{100, 80}));
  EXPECT_TRUE(list->autoFit);
  // No setting names the item; the list finds it through its child called "ScrollItem".
  ASSERT_NE(list->scrollItem(), nullptr);
  auto* center = screen->GetComponent<qz::UIScrollOnCenter>();
  EXPECT_FLOAT_EQ(center->moveRange, 0.4f);
  // "pagePoint" is only a name in the template; here it has become the object "Dots".
  EXPECT_EQ(center->pagePoint()->name(), "Dots");
  // The list sits on the child "Content" while the centring component is on the screen above it,
  // so this link crosses levels.
  EXPECT_EQ(list->scrollOnCenter(), center);
  EXPECT_TRUE(screen->GetComponent<qz::UIScrollSnap>()->wrapAround);
  auto* tabs = screen->GetComponentInChildren<qz::UIScaleTabGroup>();
  ASSERT_NE(tabs->baseObject(), nullptr);
  // The template holds a single "Tab"; asking for three gives three entries based on it.
  EXPECT_EQ(tabs->SetTabCount(3).size(), 3u);
  EXPECT_EQ(screen->GetComponentInChildren<qz::UIPolygon>()->Sides, 3);
}

TEST_F(UIWidgetTypesTest, AMalformedSettingNamesTheObjectAndTheProperty) {
  try {
    engine::SceneManager::Instantiate(
        json::parse(R"({"name": "List", "rect": {}, "components": [{"type": "UIScrollContent", "spacing": 100}]})"));
    // Reached only when Instantiate accepts the single number 100 as spacing, which needs two.
    FAIL() << "no error";
  } catch (const std::runtime_error& failure) {
    EXPECT_NE(std::string(failure.what()).find("List.UIScrollContent.spacing must be two numbers"), std::string::npos)
        << failure.what();
  }
}

}  // namespace
