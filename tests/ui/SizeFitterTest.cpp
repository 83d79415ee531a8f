/*
 * Lets a SizeFitter size a box to its preferred 120 x 40, overwrites that size by hand, and shows
 * that the fitter leaves the new size alone until a script calls SetDirty, after which the next
 * frame fits it again.
 */
#include <gtest/gtest.h>

#include <string>

#include "ui/PanelScene.h"
#include "ui/SizeFitter.h"

namespace {

using uitest::PanelScene;

TEST(SizeFitterTest, ScriptsForceTheFitterToFitAgain) {
  PanelScene scene;
  auto* object = scene.Build(R"({"name": "Box", "rect": )" + PanelScene::Rect(0, 0, 10, 10) + R"(,
      "components": [{"type": "LayoutElement", "preferredWidth": 120, "preferredHeight": 40},
                     {"type": "SizeFitter", "horizontalFit": "PreferredSize", "verticalFit": "PreferredSize"}]})");
  scene.Step();
  auto* rect = object->rectTransform();
  EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{120, 40}));
  rect->set_sizeDelta({5, 5});  // nothing of the layout changed
  scene.Step();
  EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{5, 5}));
  scene.Lua("Engine.GameObject.Find('Canvas/Box'):GetComponent(SizeFitter):SetDirty()");
  scene.Step();
  EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{120, 40}));
}

}  // namespace
