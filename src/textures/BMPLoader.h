#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "textures/BmpTypes.h"

namespace engine {
class Texture2D;
}

namespace qz {

// A BMP picture decoded to RGB24: 3 bytes per pixel (red, green, blue), rows
// in the order the file stores them (bottom row first for a positive
// height), no padding.
class BMPImage {
 public:
  BMPFileHeader header;
  BitmapInfoHeader info;
  std::int32_t width = 0;
  std::int32_t height = 0;
  // Empty when the file held fewer pixel bytes than announced: the picture
  // is then all black.
  std::vector<std::uint8_t> imageData;

  // An RGB24 texture of width x height, point filtered, with the pixels as
  // its level 0. Throws engine::TextureError for a size no texture can have.
  std::shared_ptr<engine::Texture2D> ToRGB24() const;
};

// Decodes Windows BMP pictures (40-byte BITMAPINFOHEADER; BI_RGB,
// BI_BITFIELDS and BI_ALPHABITFIELDS; 32, 24, 16 bits per pixel and
// palettes of 8 bits or fewer) on the CPU. Faults are logged and give none.
class BMPLoader {
 public:
  bool ReadPaletteAlpha = false;
  bool ForceAlphaReadWhenPossible = false;

  std::shared_ptr<BMPImage> LoadBMP(std::span<const std::uint8_t> bytes) const;
  std::shared_ptr<BMPImage> LoadBMP(const std::filesystem::path& fileName) const;
  // The headers, masks and palette, and the raw pixel bytes.
  std::shared_ptr<SimpleBmpData> LoadSimpleBmpData(std::span<const std::uint8_t> bytes) const;

  // Position of the lowest set bit (0-31), -1 for an empty mask.
  static int GetShiftCount(std::uint32_t mask);
  // Bytes of one stored row: width x 4 for 32 bits, else padded to 4 bytes.
  static std::uint64_t RowLength(const SimpleBmpData& layout);
  // Decodes rowCount stored rows (row length as RowLength) to RGB24 with
  // the layout's masks and palette; rows must hold them all.
  static std::vector<std::uint8_t> DecodeRows(const SimpleBmpData& layout, std::span<const std::uint8_t> rows,
                                              std::int64_t rowCount);
};

}  // namespace qz
