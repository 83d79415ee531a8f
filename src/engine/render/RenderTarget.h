#pragma once

#include "engine/ImageCodec.h"

namespace engine::render {

// An offscreen framebuffer of width x height pixels: RGBA8 colour and an
// 8-bit stencil. Throws RenderError when the context cannot make it.
class RenderTarget {
 public:
  RenderTarget(int width, int height);
  ~RenderTarget();
  RenderTarget(const RenderTarget&) = delete;
  RenderTarget& operator=(const RenderTarget&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  unsigned framebuffer() const { return framebuffer_; }
  void Bind() const;

  // The colour as drawn, RGBA32 with rows from the top down (as PNG files hold them).
  DecodedImage ReadPixels() const;

 private:
  int width_, height_;
  unsigned framebuffer_ = 0, colour_ = 0, stencil_ = 0;
};

}  // namespace engine::render
