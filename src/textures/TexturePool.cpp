/*
 * Moves textures between two static lists, one of idle textures and one of those handed out. Get
 * takes from the idle list or creates, Recycle moves a texture back, and Clear destroys what is
 * idle. Both lists hold shared pointers, so a handed-out texture stays alive until it is recycled
 * and its other owners let go.
 */
#include "textures/TexturePool.h"

#include <algorithm>
#include <string>

#include "engine/Debug.h"
#include "engine/Texture2D.h"

namespace qz {

namespace {

using TextureList = std::vector<std::shared_ptr<engine::Texture2D>>;

std::string Describe(int width, int height, engine::TextureFormat format) {
  return std::to_string(width) + " * " + std::to_string(height) + " " +
         std::string(engine::TextureFormats::Name(format));
}

bool Fits(const engine::Texture2D& texture, int width, int height, engine::TextureFormat format) {
  return texture.width() == width && texture.height() == height && texture.format() == format;
}

// Compares by address and does nothing when the texture is not listed, so callers need not check
// first.
void Remove(TextureList& list, const engine::Texture2D* texture) {
  list.erase(std::remove_if(list.begin(), list.end(), [&](const auto& t) { return t.get() == texture; }), list.end());
}

void AddOnce(TextureList& list, const std::shared_ptr<engine::Texture2D>& texture) {
  if (std::none_of(list.begin(), list.end(), [&](const auto& t) { return t == texture; })) list.push_back(texture);
}

}  // namespace

std::shared_ptr<engine::Texture2D> TexturePool::Get(std::shared_ptr<engine::Texture2D> texture, int width, int height,
                                                    engine::TextureFormat format) {
  if (texture && Fits(*texture, width, height, format)) {
    // The caller's texture may have been recycled earlier; taking it off the idle list keeps it
    // from being handed out twice.
    Remove(poolTextures_, texture.get());
    AddOnce(usingTextures_, texture);
    return texture;
  }
  if (texture) {
    Recycle(texture);
    texture.reset();
  }
  auto idle = std::find_if(poolTextures_.begin(), poolTextures_.end(),
                           [&](const auto& t) { return Fits(*t, width, height, format); });
  if (idle != poolTextures_.end()) {
    engine::Debug::LogWarning("Get Recycled Texture !! " + Describe(width, height, format));
    // The pointer is copied before erase, which invalidates the iterator. The pixels stay as the
    // last user left them.
    texture = *idle;
    poolTextures_.erase(idle);
  } else {
    engine::Debug::LogWarning("Get New Texture !! " + Describe(width, height, format));
    texture = engine::Texture2D::Create(width, height, format, false);
    texture->set_filterMode(engine::FilterMode::Point);
  }
  AddOnce(usingTextures_, texture);
  return texture;
}

void TexturePool::Recycle(const std::shared_ptr<engine::Texture2D>& texture) {
  if (!texture) return;
  engine::Debug::LogWarning("Recycle Texture !! " + Describe(texture->width(), texture->height(), texture->format()));
  Remove(usingTextures_, texture.get());
  // Recycling the same texture twice still leaves one entry. A texture that Get never handed out
  // is taken in too.
  AddOnce(poolTextures_, texture);
}

void TexturePool::Clear() {
  // Swapping first means the pool is already empty when the Destroy calls run.
  TextureList idle;
  idle.swap(poolTextures_);
  for (const auto& texture : idle) engine::Object::Destroy(texture);
}

}  // namespace qz
