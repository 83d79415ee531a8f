#pragma once

#include "engine/TextureFormat.h"

namespace engine::render {

struct GraphicsCaps;

// How an engine texture format reaches OpenGL ES: its bytes as they are
// (uncompressed or block-compressed), converted to RGBA8 on the CPU first, or
// not at all (the context lacks the format: the texture shows a checkerboard).
struct GLTextureFormat {
  enum class Kind { Direct, Compressed, Converted, Unsupported };
  Kind kind = Kind::Unsupported;
  unsigned internalFormat = 0;  // GLenum
  unsigned format = 0;          // GLenum, Direct only
  unsigned type = 0;            // GLenum, Direct only

  bool CanShow() const { return kind != Kind::Unsupported; }
  bool CanMipmap() const { return kind == Kind::Direct || kind == Kind::Converted; }

  static GLTextureFormat For(TextureFormat format, const GraphicsCaps& caps);
};

}  // namespace engine::render
