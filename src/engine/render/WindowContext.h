#pragma once

#include <string>

#include "engine/render/RenderContext.h"

struct SDL_Window;

namespace engine::render {

// An SDL2 window with an OpenGL ES 3 context. The frame drawn offscreen is
// copied into the window by Present; PollEvents turns SDL's mouse, touch,
// keyboard and close events into InputEvents. Throws RenderError when there
// is no display to open a window on.
class WindowContext final : public RenderContext {
 public:
  WindowContext(const std::string& title, int width, int height);
  ~WindowContext() override;

  void MakeCurrent() override;
  void Present(unsigned framebuffer, int width, int height) override;
  void PollEvents(const InputSink& sink) override;

 private:
  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;  // SDL_GLContext
  int width_, height_;
};

}  // namespace engine::render
