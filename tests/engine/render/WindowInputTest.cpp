// A window's mouse and keyboard reach the UI's event system, as in
// qzclient run --window: a Display under a virtual X server with
// engine::ui::WindowInput as its input sink; skipped without Xvfb.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>

#include "VirtualDisplay.h"
#include "engine/render/Display.h"
#include "engine/ui/Button.h"
#include "engine/ui/InputField.h"
#include "engine/ui/InputTestScene.h"
#include "engine/ui/Text.h"
#include "engine/ui/WindowInput.h"

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;

void PushMouseButton(Uint32 type, int x, int yFromBottom) {
  SDL_Event event{};
  event.type = type;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.x = x;
  event.button.y = kHeight - 1 - yFromBottom;
  SDL_PushEvent(&event);
}

void PushKey(SDL_Keycode key) {
  SDL_Event event{};
  event.type = SDL_KEYDOWN;
  event.key.keysym.sym = key;
  SDL_PushEvent(&event);
}

void PushText(const char* text) {
  SDL_Event event{};
  event.type = SDL_TEXTINPUT;
  SDL_strlcpy(event.text.text, text, sizeof(event.text.text));
  SDL_PushEvent(&event);
}

class WindowInputTest : public uitest::InputTestScene {
 protected:
  void SetUp() override {
    if (x_.display().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
    setenv("DISPLAY", x_.display().c_str(), 1);
    InputTestScene::SetUp();
    engine::render::DisplayOptions options;
    options.width = kWidth;
    options.height = kHeight;
    options.window = true;
    display_ = std::make_unique<engine::render::Display>(options);
    display_->set_inputSink(engine::ui::WindowInput::Feed);
    loop_->Step();  // lays the canvas out for the window's screen size
  }
  void TearDown() override {
    display_.reset();
    if (!x_.display().empty()) InputTestScene::TearDown();
  }
  // One frame as qzclient run makes it: the window's events are taken after
  // the frame and reach the UI in the next one.
  void Frame() {
    display_->AfterFrame();
    loop_->Step();
  }

  rendertest::VirtualDisplay x_;
  std::unique_ptr<engine::render::Display> display_;
};

TEST_F(WindowInputTest, AMouseClickPressesAButton) {
  auto* button = Box("button", 20, 20, 100, 50)->AddComponent<engine::ui::Button>();
  int clicks = 0;
  button->AddClickListener([&] { ++clicks; });
  loop_->Step();
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 60, 40);
  PushMouseButton(SDL_MOUSEBUTTONUP, 60, 40);
  Frame();
  EXPECT_EQ(clicks, 1);
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 200, 200);
  PushMouseButton(SDL_MOUSEBUTTONUP, 200, 200);
  Frame();
  EXPECT_EQ(clicks, 1) << "a click beside the button";
}

TEST_F(WindowInputTest, TypedTextAndKeysReachTheSelectedInputField) {
  auto* object = Box("field", 20, 20, 200, 40);
  auto* label = Add("label", 0, 0, 200, 40, object)->AddComponent<engine::ui::Text>();
  auto* field = object->AddComponent<engine::ui::InputField>();
  field->set_textComponent(label);
  loop_->Step();
  PushMouseButton(SDL_MOUSEBUTTONDOWN, 60, 40);
  PushMouseButton(SDL_MOUSEBUTTONUP, 60, 40);
  Frame();
  PushKey(SDLK_a);  // typed by the text event that follows it, not twice
  PushText("a");
  PushText("你好");
  PushKey(SDLK_BACKSPACE);
  Frame();
  EXPECT_EQ(field->text(), "a你");
}

}  // namespace
