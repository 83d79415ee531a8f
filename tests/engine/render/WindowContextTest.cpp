// The SDL2 window under a virtual X server that the test starts itself (Debian
// xvfb); skipped when there is none.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/render/WindowContext.h"
#include "VirtualDisplay.h"

namespace {

using engine::render::InputEvent;
using rendertest::VirtualDisplay;

TEST(WindowContext, ShowsFramesAndTranslatesInput) {
  VirtualDisplay x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
  // Set before the window is made, because SDL reads DISPLAY when it opens the X connection.
  setenv("DISPLAY", x.display().c_str(), 1);
  engine::render::WindowContext window("test", 100, 50);
  {
    // The inner block frees the renderer and the target while the window and its context still
    // exist.
    engine::render::Renderer renderer;
    engine::render::RenderTarget target(100, 50);
    engine::render::DrawList list;
    list.clearColour = {0, 1, 0, 1};
    renderer.Render(list, target);
    window.Present(target.framebuffer(), 100, 50);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }

  std::vector<InputEvent> events;
  window.PollEvents([&](const InputEvent& event) { events.push_back(event); });  // the window's own events
  // Opening a window queues events of its own; dropping them here lets the test count exactly the
  // four it pushes.
  events.clear();
  SDL_Event down{};
  down.type = SDL_MOUSEBUTTONDOWN;
  down.button.button = SDL_BUTTON_LEFT;
  down.button.x = 10;
  down.button.y = 5;
  SDL_PushEvent(&down);
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 3;
  // Finger positions are fractions of the window measured from the top left, unlike the mouse's
  // pixels.
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  SDL_PushEvent(&finger);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RETURN;
  key.key.keysym.mod = KMOD_LSHIFT;
  SDL_PushEvent(&key);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window.PollEvents([&](const InputEvent& event) { events.push_back(event); });

  // Fatal, because the checks below index the vector.
  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::PointerDown);
  // Pixel rows run from 0 to 49, so row 5 from the top is 50 - 1 - 5 = 44 from the bottom.
  EXPECT_EQ(events[0].position, (engine::Vector2{10, 44}));  // from the bottom
  EXPECT_EQ(events[0].pointerId, 0);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::PointerDown);
  // 0.5 * 100 = 50 and (1 - 0.25) * 50 = 37.5, with no 1 taken off as for the mouse's whole pixel
  // rows.
  EXPECT_EQ(events[1].position, (engine::Vector2{50, 37.5f}));
  // Finger 3 arrives as 103, which keeps it apart from the mouse's pointer 0.
  EXPECT_EQ(events[1].pointerId, 103);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(events[2].key, "Return");
  EXPECT_TRUE(events[2].shift);
  EXPECT_FALSE(events[2].ctrl);
  EXPECT_EQ(events[3].kind, InputEvent::Kind::Quit);
}

}  // namespace
