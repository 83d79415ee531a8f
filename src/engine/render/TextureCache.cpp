/*
 * Maps engine textures to GL textures, creating and refreshing them lazily as they are drawn.
 * Prepare finds or makes the entry, binds its GL texture, uploads again when the recorded state
 * differs, then brings the sampling up to date. The upload and sampling steps act on whatever is
 * bound to GL_TEXTURE_2D, so they rely on that bind having come first. An upload that fails for
 * any reason ends in a checkerboard in the same GL texture, so callers still get a name they can
 * draw with.
 */
#include "engine/render/TextureCache.h"

#include <GLES3/gl3.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "engine/Debug.h"
#include "engine/render/GLTextureFormat.h"
#include "engine/render/TextureConversion.h"

namespace engine::render {
namespace {

constexpr int kCheckerboardSize = 8;

std::string Describe(const Texture2D& texture) {
  std::string label = texture.name().empty() ? "Texture" : "Texture \"" + texture.name() + "\"";
  return label + " (" + std::to_string(texture.width()) + " x " + std::to_string(texture.height()) + " " +
         std::string(TextureFormats::Name(texture.format())) + ")";
}

std::string GLErrorText(GLenum error) {
  char text[48];
  std::snprintf(text, sizeof text, "GL error 0x%04X", static_cast<unsigned>(error));
  return text;
}

// glGetError hands back one recorded flag per call, so a single call may leave others behind; the
// loop runs until none is left.
void ClearGLErrors() {
  while (glGetError() != GL_NO_ERROR) {
  }
}

// A texture without mip levels must not get a mipmap filter, so trilinear falls back to GL_LINEAR
// there. Bilinear with mips blends within one level, trilinear also between two.
GLint MinFilter(FilterMode mode, bool mipmapped) {
  switch (mode) {
    case FilterMode::Point:
      return mipmapped ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    case FilterMode::Bilinear:
      return mipmapped ? GL_LINEAR_MIPMAP_NEAREST : GL_LINEAR;
    case FilterMode::Trilinear:
      return mipmapped ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
  }
  return GL_LINEAR;
}

void SetFilters(GLint minFilter, GLint magFilter, GLint wrap) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
}

}  // namespace

TextureCache::TextureCache(GraphicsCaps caps) : caps_(std::move(caps)) {
  const std::uint8_t white[4] = {255, 255, 255, 255};
  glGenTextures(1, &white_);
  glBindTexture(GL_TEXTURE_2D, white_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, white);
  SetFilters(GL_NEAREST, GL_NEAREST, GL_CLAMP_TO_EDGE);
}

// Deletes GL names, so the context that made them must still be current when the cache goes away.
TextureCache::~TextureCache() {
  for (auto& [id, entry] : entries_) glDeleteTextures(1, &entry.name);
  glDeleteTextures(1, &white_);
}

// Null or destroyed textures share the white texel, which is returned without being bound; in the
// other case the returned texture is left bound.
unsigned TextureCache::Prepare(const std::shared_ptr<Texture2D>& texture) {
  if (!Object::IsAlive(texture)) return white_;
  auto [it, added] = entries_.try_emplace(texture->GetInstanceID());
  Entry& entry = it->second;
  if (added) {
    entry.texture = texture;
    glGenTextures(1, &entry.name);
  }
  glBindTexture(GL_TEXTURE_2D, entry.name);
  // A new entry may already equal the texture's values (an apply count of 0, for example), hence
  // the separate test of added.
  if (added || entry.applyCount != texture->applyCount() || entry.width != texture->width() ||
      entry.height != texture->height() || entry.format != texture->format()) {
    Upload(entry, *texture);
  }
  ApplySampling(entry, *texture);
  return entry.name;
}

void TextureCache::ReleaseUnused() {
  // The entry's weak pointer does not keep the texture alive. IsAlive also rejects a texture that
  // was destroyed while someone still holds a pointer to it, so its GL memory is freed as well.
  std::erase_if(entries_, [](auto& item) {
    auto texture = item.second.texture.lock();
    if (Object::IsAlive(texture)) return false;
    glDeleteTextures(1, &item.second.name);
    return true;
  });
}

unsigned TextureCache::GLNameOf(const Texture2D& texture) const {
  auto it = entries_.find(texture.GetInstanceID());
  return it == entries_.end() ? 0 : it->second.name;
}

bool TextureCache::ShowsCheckerboard(const Texture2D& texture) const {
  auto it = entries_.find(texture.GetInstanceID());
  return it != entries_.end() && it->second.checkerboard;
}

// Records the texture's state before trying anything, so a failed upload is not repeated at the
// next draw but waits until the texture is applied again or changes size or format.
void TextureCache::Upload(Entry& entry, const Texture2D& texture) {
  entry.applyCount = texture.applyCount();
  entry.width = texture.width();
  entry.height = texture.height();
  entry.format = texture.format();
  // 0 is no GL filter or wrap value, so the comparison in ApplySampling fails and the parameters
  // are sent again. Without this, a texture that recovers from a checkerboard would keep the
  // nearest filters that UploadCheckerboard set behind the entry's back.
  entry.minFilter = entry.magFilter = entry.wrap = 0;  // set again below
  entry.checkerboard = false;
  ++uploads_;
  if (!GLTextureFormat::For(texture.format(), caps_).CanShow()) {
    UploadCheckerboard(
        entry, texture,
        "the graphics context has no " + std::string(TextureFormats::Name(texture.format())) + " textures");
    return;
  }
  if (texture.width() > caps_.maxTextureSize || texture.height() > caps_.maxTextureSize) {
    UploadCheckerboard(entry, texture,
                       "it is larger than the context's " + std::to_string(caps_.maxTextureSize) + " pixels");
    return;
  }
  // Errors left by earlier GL calls would otherwise be blamed on this upload by the check below.
  ClearGLErrors();
  bool mipmapped = false;
  std::string failure;
  try {
    if (!UploadLevel0(texture, mipmapped)) failure = "its data is shorter than its level 0";
  } catch (const std::invalid_argument& error) {
    // ToRgba8 throws for a format it cannot convert or for short data; its message becomes the
    // reason in the warning.
    failure = error.what();
  }
  if (failure.empty())
    if (GLenum error = glGetError(); error != GL_NO_ERROR) failure = GLErrorText(error) + " at upload";
  if (!failure.empty()) {
    UploadCheckerboard(entry, texture, failure);
    return;
  }
  entry.mipmapped = mipmapped;
}

// Fills level 0 of the bound texture and reports through mipmapped whether further levels were
// generated. On false, mipmapped is left as it was. GL's own errors are not looked at here; Upload
// collects them afterwards.
bool TextureCache::UploadLevel0(const Texture2D& texture, bool& mipmapped) {
  GLTextureFormat gl = GLTextureFormat::For(texture.format(), caps_);
  auto bytes = texture.GetRawTextureData();
  auto levelSize = TextureFormats::LevelSize(texture.format(), texture.width(), texture.height()).value_or(0);
  if (bytes.size() < levelSize) return false;
  int width = texture.width(), height = texture.height();
  // Rows are tightly packed. With GL's default alignment of 4, a 5 pixel row of 3 byte pixels
  // would be read as 16 bytes instead of 15, skewing the image.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  switch (gl.kind) {
    case GLTextureFormat::Kind::Direct:
      glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(gl.internalFormat), width, height, 0, gl.format, gl.type,
                   bytes.data());
      break;
    case GLTextureFormat::Kind::Converted: {
      auto rgba = TextureConversion::ToRgba8(texture.format(), bytes, width, height);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
      break;
    }
    case GLTextureFormat::Kind::Compressed:
      // GL demands the exact size of the level here, so levelSize is passed and not bytes.size(),
      // which may be larger.
      glCompressedTexImage2D(GL_TEXTURE_2D, 0, gl.internalFormat, width, height, 0, static_cast<GLsizei>(levelSize),
                             bytes.data());
      break;
    case GLTextureFormat::Kind::Unsupported:
      return false;
  }
  mipmapped = gl.CanMipmap() && texture.mipmapCount() > 1;
  // The same GL texture can be uploaded repeatedly, so the limit is set both ways: 1000, GL's
  // default, reopens the chain after an earlier upload closed it with 0.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mipmapped ? 1000 : 0);
  if (mipmapped) glGenerateMipmap(GL_TEXTURE_2D);
  return true;
}

void TextureCache::UploadCheckerboard(Entry& entry, const Texture2D& texture, const std::string& why) {
  // The flag lives in the entry and Upload does not reset it, so a texture that fails again after
  // each apply is logged once.
  if (!entry.warned) {
    Debug::LogWarning(Describe(texture) + " cannot be shown: " + why + "; it is drawn as a checkerboard");
    entry.warned = true;
  }
  ClearGLErrors();
  auto pixels = TextureConversion::Checkerboard(kCheckerboardSize);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kCheckerboardSize, kCheckerboardSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
               pixels.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
  entry.mipmapped = false;
  entry.checkerboard = true;
  SetFilters(GL_NEAREST, GL_NEAREST, GL_REPEAT);
}

// Sends parameters to the bound texture when they differ from those last sent, which spares GL
// calls for textures drawn repeatedly with unchanged settings.
void TextureCache::ApplySampling(Entry& entry, const Texture2D& texture) {
  if (entry.checkerboard) return;  // it keeps its own sampling
  GLint minFilter = MinFilter(texture.filterMode(), entry.mipmapped);
  GLint magFilter = texture.filterMode() == FilterMode::Point ? GL_NEAREST : GL_LINEAR;
  GLint wrap = texture.wrapMode() == TextureWrapMode::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
  if (minFilter == entry.minFilter && magFilter == entry.magFilter && wrap == entry.wrap) return;
  SetFilters(minFilter, magFilter, wrap);
  entry.minFilter = minFilter;
  entry.magFilter = magFilter;
  entry.wrap = wrap;
}

}  // namespace engine::render
