#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/Math.h"

namespace qz {

// The compression codes of a BMP info header, by name.
enum class BMPComressionMode : std::int32_t {
  BI_RGB = 0,
  BI_RLE8 = 1,
  BI_RLE4 = 2,
  BI_BITFIELDS = 3,
  BI_JPEG = 4,
  BI_PNG = 5,
  BI_ALPHABITFIELDS = 6,
  BI_CMYK = 11,
  BI_CMYKRLE8 = 12,
  BI_CMYKRLE4 = 13,
};

// "BI_RGB" ...; a value outside the list as its number.
std::string CompressionName(BMPComressionMode mode);

// The 14-byte file header.
struct BMPFileHeader {
  std::uint16_t magic = 0;  // 0x4D42, "BM"
  std::uint32_t filesize = 0;
  std::uint32_t reserved = 0;
  std::uint32_t offset = 0;  // start of the pixel rows
};

// The 40-byte BITMAPINFOHEADER.
struct BitmapInfoHeader {
  std::uint32_t size = 0;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::uint16_t nColorPlanes = 0;
  std::uint16_t nBitsPerPixel = 0;
  BMPComressionMode compressionMethod = BMPComressionMode::BI_RGB;
  std::uint32_t rawImageSize = 0;
  std::int32_t xPPM = 0;
  std::int32_t yPPM = 0;
  std::uint32_t nPaletteColors = 0;
  std::uint32_t nImportantColors = 0;
};

// A bitmap whose pixel rows are kept undecoded, so that one band of it can be
// decoded at a time.
struct SimpleBmpData {
  std::string name;
  BMPFileHeader header;
  BitmapInfoHeader info;
  std::int32_t width = 0;   // absolute values of the header's
  std::int32_t height = 0;
  std::uint32_t rMask = 0x00FF0000;
  std::uint32_t gMask = 0x0000FF00;
  std::uint32_t bMask = 0x000000FF;
  std::uint32_t aMask = 0;
  std::uint16_t bitsPerPixel = 0;
  std::optional<std::vector<engine::Color32>> palette;  // 8 bits per pixel or fewer only
  // 32 bits: width x height x 4 bytes; otherwise the padded rows. Empty when
  // the file held fewer bytes than its header announced.
  std::vector<std::uint8_t> picData;
};

}  // namespace qz
