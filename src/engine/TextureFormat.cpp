/*
 * Answers questions about texture formats with switch statements and keeps no state. A numeric
 * code is accepted when it has a name, and the byte size of a mip level comes from one of three
 * sources: bytes per pixel, the YUY2 pair rule or a block layout. Crunched formats have no
 * computable size. A new format therefore needs an entry in the name table and in exactly one of
 * the size groups, or its code is refused or its size comes back as none.
 */
#include "engine/TextureFormat.h"

#include <algorithm>

namespace engine {
namespace {

// The minimums default to one block, so a three-value initialiser is enough for formats without a
// larger minimum.
struct BlockLayout {
  int blockWidth, blockHeight, bytesPerBlock;
  int minBlocksX = 1, minBlocksY = 1;  // PVRTC needs at least 2 x 2 blocks
};

// None means the format is not stored in fixed-size blocks: uncompressed, YUY2 and crunched
// formats all end in the default case.
std::optional<BlockLayout> BlockLayoutOf(TextureFormat format) {
  using F = TextureFormat;
  switch (format) {
    case F::DXT1: case F::BC4: case F::ETC_RGB4: case F::ETC_RGB4_3DS: case F::ETC2_RGB: case F::ETC2_RGBA1:
    case F::EAC_R: case F::EAC_R_SIGNED:
      return BlockLayout{4, 4, 8};
    case F::DXT5: case F::BC5: case F::BC6H: case F::BC7: case F::ETC2_RGBA8: case F::ETC_RGBA8_3DS:
    case F::EAC_RG: case F::EAC_RG_SIGNED:
      return BlockLayout{4, 4, 16};
    // An 8 x 4 block in 8 bytes is 2 bits per pixel. The minimum of 2 x 2 blocks makes even a 1 x
    // 1 level take 2 * 2 * 8 = 32 bytes.
    case F::PVRTC_RGB2: case F::PVRTC_RGBA2: return BlockLayout{8, 4, 8, 2, 2};
    case F::PVRTC_RGB4: case F::PVRTC_RGBA4: return BlockLayout{4, 4, 8, 2, 2};
    case F::ASTC_RGB_4x4: case F::ASTC_RGBA_4x4: return BlockLayout{4, 4, 16};
    case F::ASTC_RGB_5x5: case F::ASTC_RGBA_5x5: return BlockLayout{5, 5, 16};
    case F::ASTC_RGB_6x6: case F::ASTC_RGBA_6x6: return BlockLayout{6, 6, 16};
    case F::ASTC_RGB_8x8: case F::ASTC_RGBA_8x8: return BlockLayout{8, 8, 16};
    case F::ASTC_RGB_10x10: case F::ASTC_RGBA_10x10: return BlockLayout{10, 10, 16};
    case F::ASTC_RGB_12x12: case F::ASTC_RGBA_12x12: return BlockLayout{12, 12, 16};
    default: return std::nullopt;
  }
}

// Rounds up, since a partly covered block is stored whole: 5 pixels in blocks of 4 give (5 + 3) /
// 4 = 2. Small mip levels are then raised to the minimum.
std::size_t BlocksAlong(int pixels, int blockSize, int minimum) {
  return static_cast<std::size_t>(std::max((pixels + blockSize - 1) / blockSize, minimum));
}

}  // namespace

std::optional<TextureFormat> TextureFormats::FromCode(int code) {
  // The enum has int as its fixed underlying type, so casting any int is well defined, even one
  // that matches no enumerator.
  auto format = static_cast<TextureFormat>(code);
  // An empty name marks an unknown code: 6 has no enumerator, falls through the switch in Name and
  // gives none here.
  if (Name(format).empty()) return std::nullopt;
  return format;
}

// The views point at string literals, so they stay valid for the whole program.
std::string_view TextureFormats::Name(TextureFormat format) {
  using F = TextureFormat;
  // There is no default case, which lets a compiler warn when an enumerator is missing here.
  switch (format) {
    case F::Alpha8: return "Alpha8";
    case F::ARGB4444: return "ARGB4444";
    case F::RGB24: return "RGB24";
    case F::RGBA32: return "RGBA32";
    case F::ARGB32: return "ARGB32";
    case F::RGB565: return "RGB565";
    case F::R16: return "R16";
    case F::DXT1: return "DXT1";
    case F::DXT5: return "DXT5";
    case F::RGBA4444: return "RGBA4444";
    case F::BGRA32: return "BGRA32";
    case F::RHalf: return "RHalf";
    case F::RGHalf: return "RGHalf";
    case F::RGBAHalf: return "RGBAHalf";
    case F::RFloat: return "RFloat";
    case F::RGFloat: return "RGFloat";
    case F::RGBAFloat: return "RGBAFloat";
    case F::YUY2: return "YUY2";
    case F::RGB9e5Float: return "RGB9e5Float";
    case F::BC6H: return "BC6H";
    case F::BC7: return "BC7";
    case F::BC4: return "BC4";
    case F::BC5: return "BC5";
    case F::DXT1Crunched: return "DXT1Crunched";
    case F::DXT5Crunched: return "DXT5Crunched";
    case F::PVRTC_RGB2: return "PVRTC_RGB2";
    case F::PVRTC_RGBA2: return "PVRTC_RGBA2";
    case F::PVRTC_RGB4: return "PVRTC_RGB4";
    case F::PVRTC_RGBA4: return "PVRTC_RGBA4";
    case F::ETC_RGB4: return "ETC_RGB4";
    case F::EAC_R: return "EAC_R";
    case F::EAC_R_SIGNED: return "EAC_R_SIGNED";
    case F::EAC_RG: return "EAC_RG";
    case F::EAC_RG_SIGNED: return "EAC_RG_SIGNED";
    case F::ETC2_RGB: return "ETC2_RGB";
    case F::ETC2_RGBA1: return "ETC2_RGBA1";
    case F::ETC2_RGBA8: return "ETC2_RGBA8";
    case F::ASTC_RGB_4x4: return "ASTC_RGB_4x4";
    case F::ASTC_RGB_5x5: return "ASTC_RGB_5x5";
    case F::ASTC_RGB_6x6: return "ASTC_RGB_6x6";
    case F::ASTC_RGB_8x8: return "ASTC_RGB_8x8";
    case F::ASTC_RGB_10x10: return "ASTC_RGB_10x10";
    case F::ASTC_RGB_12x12: return "ASTC_RGB_12x12";
    case F::ASTC_RGBA_4x4: return "ASTC_RGBA_4x4";
    case F::ASTC_RGBA_5x5: return "ASTC_RGBA_5x5";
    case F::ASTC_RGBA_6x6: return "ASTC_RGBA_6x6";
    case F::ASTC_RGBA_8x8: return "ASTC_RGBA_8x8";
    case F::ASTC_RGBA_10x10: return "ASTC_RGBA_10x10";
    case F::ASTC_RGBA_12x12: return "ASTC_RGBA_12x12";
    case F::ETC_RGB4_3DS: return "ETC_RGB4_3DS";
    case F::ETC_RGBA8_3DS: return "ETC_RGBA8_3DS";
    case F::RG16: return "RG16";
    case F::R8: return "R8";
    case F::ETC_RGB4Crunched: return "ETC_RGB4Crunched";
    case F::ETC2_RGBA8Crunched: return "ETC2_RGBA8Crunched";
  }
  // Reached for values that match no enumerator; FromCode depends on this empty result.
  return {};
}

int TextureFormats::BytesPerPixel(TextureFormat format) {
  using F = TextureFormat;
  switch (format) {
    case F::Alpha8: case F::R8: return 1;
    case F::ARGB4444: case F::RGBA4444: case F::RGB565: case F::R16: case F::RHalf: case F::RG16: return 2;
    case F::RGB24: return 3;
    case F::RGBA32: case F::ARGB32: case F::BGRA32: case F::RGHalf: case F::RFloat: case F::RGB9e5Float: return 4;
    case F::RGBAHalf: case F::RGFloat: return 8;
    case F::RGBAFloat: return 16;
    // Zero doubles as "no whole bytes per pixel"; LevelSize and HasPixelAccess both test for it.
    default: return 0;
  }
}

bool TextureFormats::IsCrunched(TextureFormat format) {
  using F = TextureFormat;
  return format == F::DXT1Crunched || format == F::DXT5Crunched || format == F::ETC_RGB4Crunched ||
         format == F::ETC2_RGBA8Crunched;
}

bool TextureFormats::HasPixelAccess(TextureFormat format) {
  // RGB9e5Float has 4 bytes per pixel but packs three mantissas with one shared exponent, so it
  // has to be excluded by name.
  return BytesPerPixel(format) > 0 && format != TextureFormat::RGB9e5Float;
}

std::optional<std::size_t> TextureFormats::LevelSize(TextureFormat format, int width, int height) {
  // This test comes before the crunched one, so an empty level is 0 bytes in every format,
  // crunched ones included.
  if (width <= 0 || height <= 0) return std::size_t{0};
  if (IsCrunched(format)) return std::nullopt;
  // Widened before multiplying: 16384 * 16384 pixels of 16 bytes make 2^32 bytes, too many for a
  // 32-bit int.
  auto w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
  if (int bytes = BytesPerPixel(format); bytes > 0) return w * h * static_cast<std::size_t>(bytes);
  // An odd width still stores a whole last pair: 5 pixels take 3 pairs, or 12 bytes per row.
  if (format == TextureFormat::YUY2) return ((w + 1) / 2) * 4 * h;  // two pixels share four bytes
  // For DXT1 at 10 x 6 this gives 3 * 2 blocks of 8 bytes, 48 in all.
  if (auto layout = BlockLayoutOf(format)) {
    return BlocksAlong(width, layout->blockWidth, layout->minBlocksX) *
           BlocksAlong(height, layout->blockHeight, layout->minBlocksY) *
           static_cast<std::size_t>(layout->bytesPerBlock);
  }
  // Every declared format is handled above, so only a value outside the enum gets here.
  return std::nullopt;
}

}  // namespace engine
