#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "engine/Texture2D.h"
#include "engine/render/GraphicsCaps.h"

namespace engine::render {

// The GL textures of engine textures. Each engine texture is held weakly and
// uploaded when it is first drawn and again whenever it was applied since
// (Texture2D::applyCount) or changed size or format; only level 0 is
// uploaded, and the GL texture builds its own mip levels when the engine
// texture has a mip chain and its format allows it. Filtering, wrapping and
// the mip-map bias follow the engine texture at every draw. A texture whose
// format the context cannot show becomes a magenta and black checkerboard,
// with one warning per texture. ReleaseUnused frees the GL textures of engine
// textures that were destroyed or are gone. Main thread, context current.
class TextureCache {
 public:
  explicit TextureCache(GraphicsCaps caps);
  ~TextureCache();
  TextureCache(const TextureCache&) = delete;
  TextureCache& operator=(const TextureCache&) = delete;

  // The GL texture to draw texture with (a white one for none).
  unsigned Prepare(const std::shared_ptr<Texture2D>& texture);
  void ReleaseUnused();

  std::size_t size() const { return entries_.size(); }
  std::uint64_t uploads() const { return uploads_; }
  // The GL texture of an engine texture, 0 when it has none.
  unsigned GLNameOf(const Texture2D& texture) const;
  bool ShowsCheckerboard(const Texture2D& texture) const;

 private:
  struct Entry {
    std::weak_ptr<Texture2D> texture;
    unsigned name = 0;
    std::uint64_t applyCount = 0;
    int width = 0, height = 0;
    TextureFormat format = TextureFormat::RGBA32;
    bool mipmapped = false;
    bool warned = false;
    bool checkerboard = false;
    int minFilter = 0, magFilter = 0, wrap = 0;
  };

  void Upload(Entry& entry, const Texture2D& texture);
  bool UploadLevel0(const Texture2D& texture, bool& mipmapped);
  void UploadCheckerboard(Entry& entry, const Texture2D& texture, const std::string& why);
  void ApplySampling(Entry& entry, const Texture2D& texture);

  GraphicsCaps caps_;
  std::unordered_map<std::int64_t, Entry> entries_;  // by instance id
  unsigned white_ = 0;
  std::uint64_t uploads_ = 0;
};

}  // namespace engine::render
