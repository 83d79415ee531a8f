#pragma once

#include <cstdint>
#include <vector>

#include "engine/Math.h"

namespace texturetest {

// The bytes of a BMP file, written field by field as the format lays them out.
struct BmpBuilder {
  std::int32_t width = 1;
  std::int32_t height = 1;
  std::uint16_t bits = 24;
  std::uint32_t compression = 0;
  std::uint32_t infoSize = 40;
  std::uint16_t magic = 0x4D42;
  std::vector<std::uint32_t> masks;      // 3 for BI_BITFIELDS, 4 for BI_ALPHABITFIELDS
  std::vector<engine::Color32> palette;  // written as blue, green, red, alpha
  std::uint32_t paletteColors = 0;       // the header's count (0: 2^bits)
  std::vector<std::uint8_t> pixels;      // the pixel rows as stored

  static void U16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  static void U32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 0; s < 32; s += 8) out.push_back(static_cast<std::uint8_t>(v >> s));
  }
  // Bytes of one stored row (rows padded to 4 bytes).
  std::size_t Stride() const { return (static_cast<std::size_t>(width) * bits + 31) / 32 * 4; }

  std::vector<std::uint8_t> Bytes() const {
    std::vector<std::uint8_t> out;
    const std::uint32_t offset = 14 + infoSize + 4 * static_cast<std::uint32_t>(masks.size() + palette.size());
    U16(out, magic);
    U32(out, offset + static_cast<std::uint32_t>(pixels.size()));
    U32(out, 0);
    U32(out, offset);
    U32(out, infoSize);
    U32(out, static_cast<std::uint32_t>(width));
    U32(out, static_cast<std::uint32_t>(height));
    U16(out, 1);
    U16(out, bits);
    U32(out, compression);
    U32(out, static_cast<std::uint32_t>(pixels.size()));
    U32(out, 2835);
    U32(out, 2835);
    U32(out, paletteColors);
    U32(out, 0);
    out.resize(14 + infoSize, 0);
    for (auto mask : masks) U32(out, mask);
    for (auto c : palette) out.insert(out.end(), {c.b, c.g, c.r, c.a});
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
  }
};

}  // namespace texturetest
