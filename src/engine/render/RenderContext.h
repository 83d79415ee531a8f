#pragma once

#include <stdexcept>

#include "engine/render/InputEvent.h"

namespace engine::render {

// A graphics context that cannot be made or used; the message says which
// call failed and the driver's error code.
class RenderError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// An OpenGL ES 3 context, current on the main thread while it lives. The
// renderer always draws into an offscreen target; a window shows that target.
class RenderContext {
 public:
  virtual ~RenderContext() = default;
  RenderContext() = default;
  RenderContext(const RenderContext&) = delete;
  RenderContext& operator=(const RenderContext&) = delete;

  virtual void MakeCurrent() = 0;
  // Shows the drawn frame (the colour of framebuffer, width x height pixels);
  // a headless context shows nothing.
  virtual void Present(unsigned framebuffer, int width, int height) = 0;
  // Hands the window's pending input to sink; a headless context has none.
  virtual void PollEvents(const InputSink& sink) = 0;
};

}  // namespace engine::render
