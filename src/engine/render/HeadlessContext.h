#pragma once

#include "engine/render/RenderContext.h"

namespace engine::render {

// An OpenGL ES 3 context without any window: EGL on Mesa's surfaceless
// platform (llvmpipe when there is no GPU). Throws RenderError when EGL or
// the platform is missing.
class HeadlessContext final : public RenderContext {
 public:
  HeadlessContext();
  ~HeadlessContext() override;

  void MakeCurrent() override;
  void Present(unsigned, int, int) override {}
  void PollEvents(const InputSink&) override {}

 private:
  void* display_ = nullptr;  // EGLDisplay
  void* context_ = nullptr;  // EGLContext
};

}  // namespace engine::render
