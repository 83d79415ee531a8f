/*
 * Owns an offscreen framebuffer with its two renderbuffers, and copies its colour back to memory
 * as an image. The constructor either yields a complete framebuffer or throws. Bind prepares it
 * for drawing, and ReadPixels fetches what was drawn; both leave it bound as the current
 * framebuffer. The context that made it must be current for these calls and for the destructor.
 */
#include "engine/render/RenderTarget.h"

#include <GLES3/gl3.h>

#include <cstring>
#include <string>

#include "engine/render/RenderContext.h"

namespace engine::render {

RenderTarget::RenderTarget(int width, int height) : width_(width), height_(height) {
  GLint maxSize = 0;
  glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxSize);
  // Checked before a GL object exists, so this throw has nothing to release.
  if (width <= 0 || height <= 0 || width > maxSize || height > maxSize)
    throw RenderError("a render target of " + std::to_string(width) + " x " + std::to_string(height) +
                      " is outside 1.." + std::to_string(maxSize));
  glGenRenderbuffers(1, &colour_);
  glBindRenderbuffer(GL_RENDERBUFFER, colour_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glGenRenderbuffers(1, &stencil_);
  glBindRenderbuffer(GL_RENDERBUFFER, stencil_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, width, height);
  glGenFramebuffers(1, &framebuffer_);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour_);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil_);
  GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  if (status != GL_FRAMEBUFFER_COMPLETE) {
    // The destructor does not run when a constructor throws, so the three objects are deleted
    // here.
    glDeleteFramebuffers(1, &framebuffer_);
    glDeleteRenderbuffers(1, &colour_);
    glDeleteRenderbuffers(1, &stencil_);
    throw RenderError("the offscreen framebuffer is incomplete (status " + std::to_string(status) + ")");
  }
}

RenderTarget::~RenderTarget() {
  glDeleteFramebuffers(1, &framebuffer_);
  glDeleteRenderbuffers(1, &colour_);
  glDeleteRenderbuffers(1, &stencil_);
}

void RenderTarget::Bind() const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // The viewport is context state, not framebuffer state, so it has to be set along with the
  // binding.
  glViewport(0, 0, width_, height_);
}

DecodedImage RenderTarget::ReadPixels() const {
  DecodedImage image;
  image.width = width_;
  image.height = height_;
  image.format = TextureFormat::RGBA32;
  std::size_t stride = static_cast<std::size_t>(width_) * 4;
  std::vector<std::uint8_t> bottomUp(stride * static_cast<std::size_t>(height_));
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
  // Rows must be packed without gaps to fit the buffer: with an alignment of 8, a row of 3 pixels
  // would take 16 bytes instead of 12.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  image.pixels.resize(bottomUp.size());
  // OpenGL returns the bottom row first, so the rows are turned over: at height 3, row 0 is copied
  // from row 2.
  for (int row = 0; row < height_; ++row)
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(row) * stride,
                bottomUp.data() + static_cast<std::size_t>(height_ - 1 - row) * stride, stride);
  return image;
}

}  // namespace engine::render
