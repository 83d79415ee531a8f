#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/TextureFormat.h"

namespace engine {

// A picture that cannot be decoded or encoded; the message says why.
class ImageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Pixels decoded from a file, rows from the top down.
struct DecodedImage {
  int width = 0;
  int height = 0;
  TextureFormat format = TextureFormat::RGBA32;  // RGBA32 (PNG) or RGB24 (JPEG)
  std::vector<std::uint8_t> pixels;
};

// PNG (libpng) and JPEG (libjpeg) pictures. Decoding checks the picture's
// size before it allocates anything.
class ImageCodec {
 public:
  static constexpr int kMaxDimension = 16384;
  static constexpr std::uint64_t kMaxPixels = 1u << 25;
  // Each scan of a progressive JPEG passes over the whole picture, so a small
  // file of many scans would take minutes; real files have about ten.
  static constexpr int kMaxJpegScans = 100;

  static bool IsPng(std::span<const std::uint8_t> bytes);
  static bool IsJpeg(std::span<const std::uint8_t> bytes);
  // PNG or JPEG by their signatures; throws ImageError otherwise.
  static DecodedImage Decode(std::span<const std::uint8_t> bytes);
  static DecodedImage DecodePng(std::span<const std::uint8_t> bytes);
  static DecodedImage DecodeJpeg(std::span<const std::uint8_t> bytes);

  // PNG file of RGBA32 or RGB24 pixels, rows from the top down.
  static std::vector<std::uint8_t> EncodePng(const DecodedImage& image);
};

}  // namespace engine
