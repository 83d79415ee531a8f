// Pictures: PNG and JPEG decoding, and the size checks of a texture's raw
// bytes. The first byte picks what the rest of the input is fed to.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "engine/ImageCodec.h"
#include "engine/Texture2D.h"
#include "engine/TextureFormat.h"

namespace {

std::size_t Channels(engine::TextureFormat format) { return format == engine::TextureFormat::RGBA32 ? 4 : 3; }

void DecodePicture(std::span<const std::uint8_t> bytes) {
  engine::DecodedImage image;
  try {
    image = engine::ImageCodec::Decode(bytes);
  } catch (const engine::ImageError&) {
    auto texture = engine::Texture2D::Create(2, 3);
    // A picture that cannot be decoded leaves the texture as it was.
    if (texture->LoadImage(bytes) || texture->width() != 2 || texture->height() != 3) std::abort();
    return;
  }
  std::size_t expected = static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) *
                         Channels(image.format);
  if (image.width <= 0 || image.height <= 0 || image.pixels.size() != expected) std::abort();
  auto texture = engine::Texture2D::FromImage(image);
  if (texture->width() != image.width || texture->height() != image.height) std::abort();
  // Encoding is slow for big pictures; the small ones cover it.
  if (expected <= 64 * 64 * 4) {
    auto again = engine::ImageCodec::DecodePng(texture->EncodeToPNG());
    if (again.width != image.width || again.height != image.height) std::abort();
  }
}

// Bytes 0-3: format code, width, height, flags; the rest is the raw data.
void LoadRaw(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 4) return;
  auto format = static_cast<engine::TextureFormat>(bytes[0]);
  int width = 1 + bytes[1] % 64;
  int height = 1 + bytes[2] % 64;
  bool mipChain = (bytes[3] & 1) != 0;
  std::shared_ptr<engine::Texture2D> texture;
  try {
    texture = engine::Texture2D::Create(width, height, format, mipChain);
  } catch (const engine::TextureError&) {
    return;
  }
  try {
    texture->LoadRawTextureData(bytes.subspan(4));
  } catch (const engine::TextureError&) {
    return;
  }
  if (!engine::TextureFormats::HasPixelAccess(format)) return;
  for (int level = 0; level < texture->mipmapCount(); ++level) {
    auto pixels = texture->GetPixels32(level);
    if (pixels.empty()) std::abort();
  }
  (void)texture->GetPixel(width, height);
  try {
    (void)texture->EncodeToPNG();
  } catch (const engine::TextureError&) {
  } catch (const engine::ImageError&) {
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  if (data[0] & 1) LoadRaw(rest);
  else DecodePicture(rest);
  return 0;
}
