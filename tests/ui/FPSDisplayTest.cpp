/*
 * Checks the frame time display in a running loop and then its text and layout alone. Each frame
 * moves the smoothed time a tenth of the way to the real one and sets the target frame rate back
 * to 60.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/FrameLoop.h"
#include "engine/GameObject.h"
#include "engine/Time.h"
#include "engine/ui/Text.h"
#include "ui/FPSDisplay.h"

namespace {

TEST(FPSDisplayTest, SmoothsTheFrameTimeAndKeepsTheTarget) {
  engine::FrameLoop loop;
  // The target is global to the process, so it is put back at the end for other tests.
  int before = engine::Application::targetFrameRate();
  auto object = engine::GameObject::Create("Stats", nullptr, true);
  auto* display = object->AddComponent<qz::FPSDisplay>();
  loop.Step();  // the first frame takes no time
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  loop.Step();
  float frame = static_cast<float>(engine::Time::unscaledDeltaTime());
  ASSERT_GT(frame, 0);
  // Smoothing starts from 0, so one timed frame gives 0 + (frame - 0) * 0.1.
  EXPECT_FLOAT_EQ(display->deltaTime, frame * 0.1f);
  engine::Application::set_targetFrameRate(30);
  // The remaining error shrinks by 0.9 per frame; after 200 frames it is far below the tolerance.
  for (int i = 0; i < 200; ++i) loop.Step();
  EXPECT_NEAR(display->deltaTime, frame, frame * 1e-3);
  EXPECT_EQ(engine::Application::targetFrameRate(), 60);
  auto* label = object->transform()->Find("FPSDisplay/Label")->gameObject()->GetComponent<engine::ui::Text>();
  EXPECT_EQ(label->text(), display->Label());
  EXPECT_EQ(label->fontSize(), 720 * 4 / 100);
  engine::Application::set_targetFrameRate(before);
}

TEST(FPSDisplayTest, TheLabelAndItsPlaceOnTheScreen) {
  qz::FPSDisplay display;
  display.deltaTime = 1.0f / 60;
  EXPECT_EQ(display.Label(), "16.7 ms (60 fps)");
  display.deltaTime = 0.04f;
  EXPECT_EQ(display.Label(), "40.0 ms (25 fps)");
  // Odd sizes show the integer rounding down: 721 / 2 is 360, 721 * 2 / 100 is 14 and 721 * 4 /
  // 100 is 28.
  auto layout = qz::FPSDisplay::LayoutFor(1281, 721);
  EXPECT_EQ(layout.rect.y, 360);
  EXPECT_EQ(layout.rect.width, 1281);
  EXPECT_EQ(layout.rect.height, 14);
  EXPECT_EQ(layout.fontSize, 28);
}

}  // namespace
