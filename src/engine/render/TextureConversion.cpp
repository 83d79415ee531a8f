/*
 * Turns raw texture bytes into RGBA8 on the CPU. ToRgba8 checks the size first, then hands YUY2 to
 * a row converter, since its pixels share bytes, and reads other formats one pixel at a time
 * through ReadPixel. The small loaders assemble little-endian values byte by byte, and the float
 * paths end in FromUnit, which limits them to 0 to 255. There is no shared state, so calls do not
 * affect one another.
 */
#include "engine/render/TextureConversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <string>

namespace engine::render {
namespace {

using Pixel = std::array<std::uint8_t, 4>;

// Multiplying by 17 repeats the nibble in both halves: 0x8 becomes 136 (0x88) and 0xF becomes 255,
// so full intensity stays full.
std::uint8_t Expand4(unsigned nibble) { return static_cast<std::uint8_t>(nibble * 17); }

std::uint8_t FromUnit(float value) {
  // Written as a negated comparison so that NaN, for which every comparison is false, also gives 0
  // and does not reach lround.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

// Built from single bytes, so neither the alignment of p nor the byte order of the machine
// matters.
std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Load32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
float LoadFloat(const std::uint8_t* p) { return std::bit_cast<float>(Load32(p)); }

// Widens a 16-bit float: 1 sign, 5 exponent and 10 mantissa bits. For 0x3C00 the exponent is 15
// and the mantissa 0, giving 127 << 23 = 0x3F800000, which is 1.0.
float HalfToFloat(std::uint16_t half) {
  std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1F;
  std::uint32_t mantissa = half & 0x3FFu;
  // Zero and subnormals have no implicit leading 1, so their value is the mantissa times 2^-24.
  if (exponent == 0) {
    float value = std::ldexp(static_cast<float>(mantissa), -24);
    return sign ? -value : value;
  }
  // Exponent 31 marks infinity and NaN and maps to the all-ones float exponent. Otherwise 112 is
  // the difference between the two biases, 127 - 15.
  std::uint32_t bits =
      exponent == 31 ? sign | 0x7F800000u | (mantissa << 13) : sign | ((exponent + 112) << 23) | (mantissa << 13);
  return std::bit_cast<float>(bits);
}
std::uint8_t Half(const std::uint8_t* p) { return FromUnit(HalfToFloat(Load16(p))); }
std::uint8_t Float(const std::uint8_t* p) { return FromUnit(LoadFloat(p)); }

// Shared-exponent RGB: three 9-bit mantissas and a 5-bit exponent (bias 15).
Pixel Rgb9e5(std::uint32_t v) {
  // The extra 9 turns the integer mantissas into fractions. With exponent 16 the scale is 2^-8, so
  // a mantissa of 128 gives 0.5 and is stored as 128.
  float scale = std::ldexp(1.0f, static_cast<int>(v >> 27) - 15 - 9);
  return {FromUnit(static_cast<float>(v & 0x1FF) * scale), FromUnit(static_cast<float>((v >> 9) & 0x1FF) * scale),
          FromUnit(static_cast<float>((v >> 18) & 0x1FF) * scale), 255};
}

std::uint8_t Clamp255(float value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// BT.601 studio range.
Pixel FromYuv(int y, int u, int v) {
  // Luma 16 is black and 235 is white: 1.164 * 219 is about 254.9, which rounds to 255. Values
  // outside that range, or strong chroma, can leave 0 to 255 and are clamped.
  float c = 1.164f * static_cast<float>(y - 16);
  float d = static_cast<float>(u - 128), e = static_cast<float>(v - 128);
  return {Clamp255(c + 1.596f * e), Clamp255(c - 0.392f * d - 0.813f * e), Clamp255(c + 2.017f * d), 255};
}

// Decodes one pixel at p, which must have the format's full pixel size readable. Colour channels
// the format lacks become 0 and a missing alpha becomes 255; Alpha8 is white with its byte as
// alpha.
Pixel ReadPixel(TextureFormat format, const std::uint8_t* p) {
  using F = TextureFormat;
  switch (format) {
    case F::Alpha8:
      return {255, 255, 255, p[0]};
    case F::ARGB32:
      return {p[1], p[2], p[3], p[0]};
    case F::BGRA32:
      return {p[2], p[1], p[0], p[3]};
    case F::R16:
      // Keeps the high byte, so 0x80FF becomes 0x80.
      return {static_cast<std::uint8_t>(Load16(p) >> 8), 0, 0, 255};
    case F::ARGB4444: {
      unsigned v = Load16(p);
      // The 16-bit value holds alpha in its top nibble: 0xF0A5 gives red 0, green 170, blue 85 and
      // alpha 255.
      return {Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF), Expand4(v >> 12)};
    }
    case F::RGBA4444: {
      unsigned v = Load16(p);
      return {Expand4(v >> 12), Expand4((v >> 8) & 0xF), Expand4((v >> 4) & 0xF), Expand4(v & 0xF)};
    }
    case F::RHalf:
      return {Half(p), 0, 0, 255};
    case F::RGHalf:
      return {Half(p), Half(p + 2), 0, 255};
    case F::RGBAHalf:
      return {Half(p), Half(p + 2), Half(p + 4), Half(p + 6)};
    case F::RFloat:
      return {Float(p), 0, 0, 255};
    case F::RGFloat:
      return {Float(p), Float(p + 4), 0, 255};
    case F::RGBAFloat:
      return {Float(p), Float(p + 4), Float(p + 8), Float(p + 12)};
    case F::RGB9e5Float:
      return Rgb9e5(Load32(p));
    default:
      throw std::invalid_argument("no CPU conversion for " + std::string(TextureFormats::Name(format)));
  }
}

// Two pixels share four bytes: Y0 U Y1 V.
void ConvertYuy2(std::span<const std::uint8_t> bytes, int width, int height, std::uint8_t* out) {
  // An odd width still stores a whole last pair: 5 pixels take 3 pairs, or 12 bytes per row.
  std::size_t rowBytes = static_cast<std::size_t>((width + 1) / 2) * 4;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = bytes.data() + static_cast<std::size_t>(y) * rowBytes;
    for (int x = 0; x < width; ++x) {
      const std::uint8_t* pair = row + static_cast<std::size_t>(x / 2) * 4;
      // Both pixels of a pair use the same U and V; the luma comes from byte 0 for even x and byte
      // 2 for odd x.
      Pixel pixel = FromYuv(pair[x % 2 == 0 ? 0 : 2], pair[1], pair[3]);
      std::memcpy(out + (static_cast<std::size_t>(y) * width + x) * 4, pixel.data(), 4);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> TextureConversion::ToRgba8(TextureFormat format, std::span<const std::uint8_t> bytes,
                                                     int width, int height) {
  auto needed = TextureFormats::LevelSize(format, width, height);
  // The loops below read without bounds checks, so this test is what keeps them inside bytes.
  // Extra bytes, such as those of smaller mip levels, are accepted and ignored.
  if (!needed || bytes.size() < *needed) {
    throw std::invalid_argument(std::string(TextureFormats::Name(format)) + " texture of " + std::to_string(width) +
                                " x " + std::to_string(height) + " needs " + std::to_string(needed.value_or(0)) +
                                " bytes, has " + std::to_string(bytes.size()));
  }
  std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  std::vector<std::uint8_t> out(count * 4);
  if (format == TextureFormat::YUY2) {
    ConvertYuy2(bytes, width, height, out.data());
    return out;
  }
  // RGB9e5 packs a pixel into one 32-bit word, so its stride is given here directly.
  auto stride =
      static_cast<std::size_t>(format == TextureFormat::RGB9e5Float ? 4 : TextureFormats::BytesPerPixel(format));
  for (std::size_t i = 0; i < count; ++i) {
    Pixel pixel = ReadPixel(format, bytes.data() + i * stride);
    std::memcpy(out.data() + i * 4, pixel.data(), 4);
  }
  return out;
}

// The texel at (0, 0) is magenta, and neighbours along a row or column alternate. An even size
// keeps that alternation across the edges when the texture repeats.
std::vector<std::uint8_t> TextureConversion::Checkerboard(int size) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(size) * size * 4);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      bool magenta = (x + y) % 2 == 0;
      std::uint8_t* p = out.data() + (static_cast<std::size_t>(y) * size + x) * 4;
      p[0] = magenta ? 255 : 0;
      p[1] = 0;
      p[2] = magenta ? 255 : 0;
      p[3] = 255;
    }
  return out;
}

}  // namespace engine::render
