// The SDL2 window under a virtual X server that the test starts itself (Debian
// xvfb); skipped when there is none.
#include <GLES3/gl3.h>
#include <SDL.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "engine/render/RenderTarget.h"
#include "engine/render/Renderer.h"
#include "engine/render/WindowContext.h"

namespace {

using engine::render::InputEvent;

// Xvfb on a free display number, stopped at the end.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(pipeFds[0]);
      std::string fd = std::to_string(pipeFds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "320x240x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipeFds[1]);
    std::string number;
    char c;
    pollfd ready{pipeFds[0], POLLIN, 0};
    while (pid_ > 0 && poll(&ready, 1, 10000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (!number.empty()) display_ = ":" + number;
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

TEST(WindowContext, ShowsFramesAndTranslatesInput) {
  VirtualDisplay x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb to open a window on";
  setenv("DISPLAY", x.display().c_str(), 1);
  engine::render::WindowContext window("test", 100, 50);
  {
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
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  SDL_PushEvent(&finger);
  SDL_Event key{};
  key.type = SDL_KEYDOWN;
  key.key.keysym.sym = SDLK_RETURN;
  SDL_PushEvent(&key);
  SDL_Event quit{};
  quit.type = SDL_QUIT;
  SDL_PushEvent(&quit);
  window.PollEvents([&](const InputEvent& event) { events.push_back(event); });

  ASSERT_EQ(events.size(), 4u);
  EXPECT_EQ(events[0].kind, InputEvent::Kind::PointerDown);
  EXPECT_EQ(events[0].position, (engine::Vector2{10, 44}));  // from the bottom
  EXPECT_EQ(events[0].pointerId, 0);
  EXPECT_EQ(events[1].kind, InputEvent::Kind::PointerDown);
  EXPECT_EQ(events[1].position, (engine::Vector2{50, 37.5f}));
  EXPECT_EQ(events[1].pointerId, 103);
  EXPECT_EQ(events[2].kind, InputEvent::Kind::KeyDown);
  EXPECT_EQ(events[2].key, "Return");
  EXPECT_EQ(events[3].kind, InputEvent::Kind::Quit);
}

}  // namespace
