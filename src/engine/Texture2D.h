#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/ImageCodec.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "engine/TextureFormat.h"

namespace engine {

enum class FilterMode { Point = 0, Bilinear = 1, Trilinear = 2 };
enum class TextureWrapMode { Repeat = 0, Clamp = 1 };

// A texture operation that cannot be done (wrong raw size, no pixel access
// for the format, bad size); the message names the texture and the figures.
class TextureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A 2D texture in one of the engine formats, held on the CPU. Pixel rows go
// from the bottom up: row 0, and GetPixel's y = 0, is the bottom of the
// picture. Pixel access works for the uncompressed formats; block-compressed
// data can only be uploaded raw and read back raw.
class Texture2D : public Object {
 public:
  static std::shared_ptr<Texture2D> Create(int width, int height, TextureFormat format = TextureFormat::RGBA32,
                                           bool mipChain = false);
  // Throws TextureError for a size outside 1..16384.
  Texture2D(int width, int height, TextureFormat format, bool mipChain);

  int width() const { return width_; }
  int height() const { return height_; }
  TextureFormat format() const { return format_; }
  int mipmapCount() const { return mipmapCount_; }

  FilterMode filterMode() const { return filterMode_; }
  void set_filterMode(FilterMode mode) { filterMode_ = mode; }
  float mipMapBias() const { return mipMapBias_; }
  void set_mipMapBias(float bias) { mipMapBias_ = bias; }
  TextureWrapMode wrapMode() const { return wrapMode_; }
  void set_wrapMode(TextureWrapMode mode) { wrapMode_ = mode; }

  // Bytes of all mip levels in order; for crunched formats whatever was loaded.
  std::span<const std::uint8_t> GetRawTextureData() const { return data_; }
  // Replaces the texture's bytes; the size must be the exact size of all its
  // mip levels in its format (any non-empty size for crunched formats).
  void LoadRawTextureData(std::span<const std::uint8_t> bytes);

  std::vector<Color32> GetPixels32(int mipLevel = 0) const;
  void SetPixels32(std::span<const Color32> pixels, int mipLevel = 0);
  Color GetPixel(int x, int y) const;  // coordinates clamped to the texture
  void SetPixel(int x, int y, Color color);

  // Replaces size, format and pixels with a PNG (RGBA32) or JPEG (RGB24)
  // picture and counts as an Apply. Returns false, leaving the texture
  // unchanged, when it cannot be decoded.
  bool LoadImage(std::span<const std::uint8_t> bytes);
  // A texture of a decoded picture (rows from the top down, as files hold them).
  static std::shared_ptr<Texture2D> FromImage(const DecodedImage& image);
  // The texture's level 0 as a PNG file (uncompressed formats only).
  std::vector<std::uint8_t> EncodeToPNG() const;

  // Marks the CPU copy for upload: a renderer uploads the texture again when
  // applyCount has changed since it last did.
  void Apply(bool updateMipmaps = true, bool makeNoLongerReadable = false);
  bool isReadable() const { return readable_; }
  std::uint64_t applyCount() const { return applyCount_; }

  // Byte size and offset of one mip level.
  std::size_t LevelSize(int mipLevel) const;

 protected:
  void OnDestroyed() override;

 private:
  void SetImage(const DecodedImage& image);
  std::size_t LevelOffset(int mipLevel) const;
  std::size_t ExpectedTotalSize() const;
  void CheckPixelAccess(const char* operation, int mipLevel) const;
  std::string Describe() const;

  int width_;
  int height_;
  TextureFormat format_;
  int mipmapCount_;
  FilterMode filterMode_ = FilterMode::Bilinear;
  TextureWrapMode wrapMode_ = TextureWrapMode::Repeat;
  float mipMapBias_ = 0;
  bool readable_ = true;
  std::uint64_t applyCount_ = 0;
  std::vector<std::uint8_t> data_;
};

}  // namespace engine
