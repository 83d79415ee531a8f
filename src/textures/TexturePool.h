#pragma once

#include <memory>
#include <vector>

#include "engine/TextureFormat.h"

namespace engine {
class Texture2D;
}

namespace qz {

// Recycles engine textures by exact size and format: a texture given back
// is handed out again for the next request of the same size and format.
// Main thread only.
class TexturePool {
 public:
  // A texture of exactly width x height in format: texture itself when it
  // fits, else an idle one of that size and format, else a new one (no mip
  // maps, point filtering). A texture that does not fit is recycled.
  static std::shared_ptr<engine::Texture2D> Get(std::shared_ptr<engine::Texture2D> texture, int width, int height,
                                                engine::TextureFormat format);
  static void Recycle(const std::shared_ptr<engine::Texture2D>& texture);
  // Destroys every idle texture; handed-out ones are not touched.
  static void Clear();

  static const std::vector<std::shared_ptr<engine::Texture2D>>& poolTextures() { return poolTextures_; }
  static const std::vector<std::shared_ptr<engine::Texture2D>>& usingTextures() { return usingTextures_; }

 private:
  // Sets in insertion order: a texture is in at most one of them, once.
  static inline std::vector<std::shared_ptr<engine::Texture2D>> poolTextures_;
  static inline std::vector<std::shared_ptr<engine::Texture2D>> usingTextures_;
};

}  // namespace qz
