/*
 * Holds a texture's mip levels in one byte buffer, largest level first, with rows running from the
 * bottom up. Pixel calls go through CheckPixelAccess, locate their level with LevelOffset and
 * convert between the stored format and 8-bit colours with ReadPixel and WritePixel. Pictures come
 * in through SetImage, which flips the rows and replaces size and format, and EncodeToPNG flips
 * them back. Editing pixels or loading raw data does not raise applyCount_; Apply and LoadImage
 * do.
 */
#include "engine/Texture2D.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>


namespace engine {
namespace {

constexpr int kMaxSide = 16384;

// Scales a value of the given bit width to 0..255, rounding to nearest by adding half the divisor.
// With 5 bits, 16 becomes (4080 + 15) / 31 = 132, and the full value 31 becomes exactly 255.
std::uint8_t Expand(unsigned value, unsigned bits) {
  unsigned max = (1u << bits) - 1;
  return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

// The reverse of Expand, also rounded: 132 in 5 bits is (4092 + 127) / 255 = 16 again.
unsigned Quantize(std::uint8_t value, unsigned bits) {
  unsigned max = (1u << bits) - 1;
  return (value * max + 127) / 255;
}

std::uint8_t FromUnit(float value) {
  // The negated test also sends NaN to 0, which must not reach lround.
  if (!(value > 0)) return 0;
  if (value >= 1) return 255;
  // Rounds halves up: 0.5 gives 127.5 and so 128.
  return static_cast<std::uint8_t>(std::lround(value * 255.0f));
}

float ToUnit(std::uint8_t value) { return static_cast<float>(value) / 255.0f; }

// Widens a 16-bit half float by moving its sign, 5-bit exponent and 10-bit mantissa to their
// places in a 32-bit float.
float HalfToFloat(std::uint16_t half) {
  std::uint32_t sign = static_cast<std::uint32_t>(half & 0x8000u) << 16;
  std::uint32_t exponent = (half >> 10) & 0x1F;
  std::uint32_t mantissa = half & 0x3FFu;
  std::uint32_t bits;
  if (exponent == 0) {
    if (mantissa == 0) return std::bit_cast<float>(sign);
    // A subnormal half has no implicit leading one, so its value is mantissa * 2^-24 and cannot be
    // made by shifting bits.
    float value = std::ldexp(static_cast<float>(mantissa), -24);  // subnormal
    return sign ? -value : value;
  }
  // Exponent 31 marks infinity or NaN and maps to the float's all-ones exponent. Otherwise 112 is
  // the difference of the two biases, 127 - 15: 0x3C00 has exponent 15, which becomes 127, the
  // float 1.0.
  if (exponent == 31) bits = sign | 0x7F800000u | (mantissa << 13);
  else bits = sign | ((exponent + 112) << 23) | (mantissa << 13);
  return std::bit_cast<float>(bits);
}

std::uint16_t FloatToHalf(float value) {
  // Values come from bytes (0..1), so range handling can stay simple.
  std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
  std::uint16_t sign = static_cast<std::uint16_t>((bits >> 16) & 0x8000u);
  float magnitude = std::fabs(value);
  // Below 2^-14, the smallest normal half, the result counts steps of 2^-24, hence the factor
  // 16777216. Rounding up to 1024 sets the lowest exponent bit, which correctly gives the smallest
  // normal half.
  if (magnitude < 6.1035156e-05f) {
    return static_cast<std::uint16_t>(sign | static_cast<std::uint16_t>(std::lround(magnitude * 16777216.0f)));
  }
  // 65504 is the largest finite half, 0x7BFF; larger values, infinity included, are held there.
  if (magnitude >= 65504.0f) return static_cast<std::uint16_t>(sign | 0x7BFF);
  int exponent;
  float fraction = std::frexp(magnitude, &exponent);  // magnitude = fraction * 2^exponent, fraction in [0.5, 1)
  // Doubling the fraction gives a number in [1, 2), whose part after the leading one becomes 10
  // bits. For 0.5 the fraction is 0.5 and the exponent 0, so the mantissa is 0 and the biased
  // exponent 14: 0x3800.
  auto mantissa = static_cast<std::uint32_t>(std::lround((fraction * 2.0f - 1.0f) * 1024.0f));
  auto biased = static_cast<std::uint32_t>(exponent - 1 + 15);
  // Rounding can reach 1024, which does not fit in 10 bits, so it carries into the exponent. A
  // value of 0.99999 becomes 0x3C00, exactly 1.0.
  if (mantissa == 1024) {
    mantissa = 0;
    ++biased;
  }
  return static_cast<std::uint16_t>(sign | (biased << 10) | mantissa);
}

// Assembled byte by byte, low byte first, so the result does not depend on the machine's byte
// order or on alignment.
std::uint16_t Load16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
void Store16(std::uint8_t* p, unsigned value) {
  p[0] = static_cast<std::uint8_t>(value);
  p[1] = static_cast<std::uint8_t>(value >> 8);
}
float LoadFloat(const std::uint8_t* p) {
  float value;
  // Copying avoids an unaligned or wrongly typed read; unlike Load16, it takes the bytes in the
  // machine's own order.
  std::memcpy(&value, p, 4);
  return value;
}
void StoreFloat(std::uint8_t* p, float value) { std::memcpy(p, &value, 4); }

// Reads one pixel of an uncompressed format.
Color32 ReadPixel(TextureFormat format, const std::uint8_t* p) {
  using F = TextureFormat;
  // Colour channels that a format lacks read as 0 and a missing alpha as 255, except that Alpha8
  // reads as white with the stored alpha.
  switch (format) {
    case F::Alpha8: return {255, 255, 255, p[0]};
    case F::R8: return {p[0], 0, 0, 255};
    case F::RG16: return {p[0], p[1], 0, 255};
    case F::RGB24: return {p[0], p[1], p[2], 255};
    case F::RGBA32: return {p[0], p[1], p[2], p[3]};
    case F::ARGB32: return {p[1], p[2], p[3], p[0]};
    case F::BGRA32: return {p[2], p[1], p[0], p[3]};
    // Keeps only the high byte of the 16-bit value.
    case F::R16: return {static_cast<std::uint8_t>(Load16(p) >> 8), 0, 0, 255};
    case F::RGB565: {
      unsigned v = Load16(p);
      return {Expand(v >> 11, 5), Expand((v >> 5) & 0x3F, 6), Expand(v & 0x1F, 5), 255};
    }
    case F::ARGB4444: {
      // Alpha sits in the top four bits, then red, green and blue: 0x8F00 reads as alpha 136, red
      // 255, green and blue 0.
      unsigned v = Load16(p);
      return {Expand((v >> 8) & 0xF, 4), Expand((v >> 4) & 0xF, 4), Expand(v & 0xF, 4), Expand(v >> 12, 4)};
    }
    case F::RGBA4444: {
      unsigned v = Load16(p);
      return {Expand(v >> 12, 4), Expand((v >> 8) & 0xF, 4), Expand((v >> 4) & 0xF, 4), Expand(v & 0xF, 4)};
    }
    // FromUnit clamps to 0..1, so float and half values above 1 read as 255 and negative ones as
    // 0.
    case F::RHalf: return {FromUnit(HalfToFloat(Load16(p))), 0, 0, 255};
    case F::RGHalf: return {FromUnit(HalfToFloat(Load16(p))), FromUnit(HalfToFloat(Load16(p + 2))), 0, 255};
    case F::RGBAHalf:
      return {FromUnit(HalfToFloat(Load16(p))), FromUnit(HalfToFloat(Load16(p + 2))),
              FromUnit(HalfToFloat(Load16(p + 4))), FromUnit(HalfToFloat(Load16(p + 6)))};
    case F::RFloat: return {FromUnit(LoadFloat(p)), 0, 0, 255};
    case F::RGFloat: return {FromUnit(LoadFloat(p)), FromUnit(LoadFloat(p + 4)), 0, 255};
    case F::RGBAFloat:
      return {FromUnit(LoadFloat(p)), FromUnit(LoadFloat(p + 4)), FromUnit(LoadFloat(p + 8)), FromUnit(LoadFloat(p + 12))};
    default: return {};
  }
}

// Writes one pixel of an uncompressed format.
void WritePixel(TextureFormat format, std::uint8_t* p, Color32 c) {
  using F = TextureFormat;
  // Mirrors ReadPixel's layouts, and the two must change together. Channels the format does not
  // store are dropped.
  switch (format) {
    case F::Alpha8: p[0] = c.a; break;
    case F::R8: p[0] = c.r; break;
    case F::RG16: p[0] = c.r; p[1] = c.g; break;
    case F::RGB24: p[0] = c.r; p[1] = c.g; p[2] = c.b; break;
    case F::RGBA32: p[0] = c.r; p[1] = c.g; p[2] = c.b; p[3] = c.a; break;
    case F::ARGB32: p[0] = c.a; p[1] = c.r; p[2] = c.g; p[3] = c.b; break;
    case F::BGRA32: p[0] = c.b; p[1] = c.g; p[2] = c.r; p[3] = c.a; break;
    // Multiplying by 257 repeats the byte in both halves, so 0x80 is stored as 0x8080 and 255 as
    // 65535; ReadPixel's high byte returns the original.
    case F::R16: Store16(p, c.r * 257u); break;
    case F::RGB565: Store16(p, (Quantize(c.r, 5) << 11) | (Quantize(c.g, 6) << 5) | Quantize(c.b, 5)); break;
    case F::ARGB4444:
      Store16(p, (Quantize(c.a, 4) << 12) | (Quantize(c.r, 4) << 8) | (Quantize(c.g, 4) << 4) | Quantize(c.b, 4));
      break;
    case F::RGBA4444:
      Store16(p, (Quantize(c.r, 4) << 12) | (Quantize(c.g, 4) << 8) | (Quantize(c.b, 4) << 4) | Quantize(c.a, 4));
      break;
    case F::RHalf: Store16(p, FloatToHalf(ToUnit(c.r))); break;
    case F::RGHalf: Store16(p, FloatToHalf(ToUnit(c.r))); Store16(p + 2, FloatToHalf(ToUnit(c.g))); break;
    case F::RGBAHalf:
      Store16(p, FloatToHalf(ToUnit(c.r)));
      Store16(p + 2, FloatToHalf(ToUnit(c.g)));
      Store16(p + 4, FloatToHalf(ToUnit(c.b)));
      Store16(p + 6, FloatToHalf(ToUnit(c.a)));
      break;
    case F::RFloat: StoreFloat(p, ToUnit(c.r)); break;
    case F::RGFloat: StoreFloat(p, ToUnit(c.r)); StoreFloat(p + 4, ToUnit(c.g)); break;
    case F::RGBAFloat:
      StoreFloat(p, ToUnit(c.r));
      StoreFloat(p + 4, ToUnit(c.g));
      StoreFloat(p + 8, ToUnit(c.b));
      StoreFloat(p + 12, ToUnit(c.a));
      break;
    // A format not listed above leaves the bytes untouched.
    default: break;
  }
}

int MipCount(int width, int height, bool mipChain) {
  if (!mipChain) return 1;
  // Counts halvings of the longer side down to 1: 256 x 4 has bit width 9, so nine levels, 256 to
  // 1.
  return std::bit_width(static_cast<unsigned>(std::max(width, height)));
}

// The shorter side reaches 1 first and must stay there: side 4 at level 3 would otherwise shift to
// 0.
int LevelSide(int side, int level) { return std::max(1, side >> level); }

}  // namespace

std::shared_ptr<Texture2D> Texture2D::Create(int width, int height, TextureFormat format, bool mipChain) {
  return std::make_shared<Texture2D>(width, height, format, mipChain);
}

Texture2D::Texture2D(int width, int height, TextureFormat format, bool mipChain)
    : width_(width), height_(height), format_(format), mipmapCount_(1) {
  // Checked before anything is allocated, since the sides determine the buffer size.
  if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
    throw TextureError("texture size " + std::to_string(width) + " x " + std::to_string(height) +
                       " is outside 1.." + std::to_string(kMaxSide));
  }
  if (TextureFormats::Name(format).empty()) {
    throw TextureError("unknown texture format code " + std::to_string(static_cast<int>(format)));
  }
  // Must precede the allocation, because ExpectedTotalSize sums over mipmapCount_ levels. Crunched
  // formats start with an empty buffer, and LoadRawTextureData later takes their data at whatever
  // length it has.
  mipmapCount_ = MipCount(width, height, mipChain);
  if (!TextureFormats::IsCrunched(format)) data_.assign(ExpectedTotalSize(), 0);
}

std::size_t Texture2D::LevelSize(int mipLevel) const {
  // A level outside the chain has size 0 rather than raising an error; CheckPixelAccess does the
  // refusing for pixel calls.
  if (mipLevel < 0 || mipLevel >= mipmapCount_) return 0;
  return TextureFormats::LevelSize(format_, LevelSide(width_, mipLevel), LevelSide(height_, mipLevel)).value_or(0);
}

std::size_t Texture2D::LevelOffset(int mipLevel) const {
  std::size_t offset = 0;
  // Sums the levels before this one. A 4 x 4 RGBA32 chain has levels of 64, 16 and 4 bytes, so
  // level 2 starts at 80.
  for (int level = 0; level < mipLevel; ++level) offset += LevelSize(level);
  return offset;
}

// The offset just past the last level is the size of the whole chain, 84 bytes in that example.
std::size_t Texture2D::ExpectedTotalSize() const { return LevelOffset(mipmapCount_); }

std::string Texture2D::Describe() const {
  std::string label = name().empty() ? "texture" : "texture \"" + name() + "\"";
  return label + " (" + std::to_string(width_) + " x " + std::to_string(height_) + " " +
         std::string(TextureFormats::Name(format_)) + ")";
}

void Texture2D::LoadRawTextureData(std::span<const std::uint8_t> bytes) {
  // Crunched data only has to be non-empty; other formats must supply every mip level, to the
  // exact byte.
  if (TextureFormats::IsCrunched(format_)) {
    if (bytes.empty()) throw TextureError("LoadRawTextureData: no data for " + Describe());
  } else if (bytes.size() != ExpectedTotalSize()) {
    throw TextureError("LoadRawTextureData: " + Describe() + " needs " + std::to_string(ExpectedTotalSize()) +
                       " bytes, got " + std::to_string(bytes.size()));
  }
  data_.assign(bytes.begin(), bytes.end());
}

// The shared gate for pixel calls: it tests the format, then readability, then the level, and puts
// the operation's name in the message.
void Texture2D::CheckPixelAccess(const char* operation, int mipLevel) const {
  if (!TextureFormats::HasPixelAccess(format_)) {
    throw TextureError(std::string(operation) + ": no pixel access for the format of " + Describe());
  }
  if (!readable_) throw TextureError(std::string(operation) + ": " + Describe() + " is no longer readable");
  if (mipLevel < 0 || mipLevel >= mipmapCount_) {
    throw TextureError(std::string(operation) + ": " + Describe() + " has no mip level " + std::to_string(mipLevel));
  }
}

std::vector<Color32> Texture2D::GetPixels32(int mipLevel) const {
  CheckPixelAccess("GetPixels32", mipLevel);
  // The cast comes first so that the product is computed in size_t rather than int.
  std::size_t count = static_cast<std::size_t>(LevelSide(width_, mipLevel)) * LevelSide(height_, mipLevel);
  auto bytesPerPixel = static_cast<std::size_t>(TextureFormats::BytesPerPixel(format_));
  const std::uint8_t* level = data_.data() + LevelOffset(mipLevel);
  std::vector<Color32> pixels(count);
  for (std::size_t i = 0; i < count; ++i) pixels[i] = ReadPixel(format_, level + i * bytesPerPixel);
  return pixels;
}

void Texture2D::SetPixels32(std::span<const Color32> pixels, int mipLevel) {
  CheckPixelAccess("SetPixels32", mipLevel);
  std::size_t count = static_cast<std::size_t>(LevelSide(width_, mipLevel)) * LevelSide(height_, mipLevel);
  // Refused before the first write, so a wrong count leaves the level unchanged.
  if (pixels.size() != count) {
    throw TextureError("SetPixels32: " + Describe() + " level " + std::to_string(mipLevel) + " needs " +
                       std::to_string(count) + " pixels, got " + std::to_string(pixels.size()));
  }
  auto bytesPerPixel = static_cast<std::size_t>(TextureFormats::BytesPerPixel(format_));
  std::uint8_t* level = data_.data() + LevelOffset(mipLevel);
  for (std::size_t i = 0; i < count; ++i) WritePixel(format_, level + i * bytesPerPixel, pixels[i]);
}

Color Texture2D::GetPixel(int x, int y) const {
  CheckPixelAccess("GetPixel", 0);
  // Coordinates outside the texture read the nearest edge pixel, whereas SetPixel ignores them.
  x = std::clamp(x, 0, width_ - 1);
  y = std::clamp(y, 0, height_ - 1);
  auto bytesPerPixel = static_cast<std::size_t>(TextureFormats::BytesPerPixel(format_));
  // Row 0 is the bottom row: in a texture 10 wide, pixel (3, 2) has index 23.
  Color32 c = ReadPixel(format_, data_.data() + (static_cast<std::size_t>(y) * width_ + x) * bytesPerPixel);
  return {ToUnit(c.r), ToUnit(c.g), ToUnit(c.b), ToUnit(c.a)};
}

void Texture2D::SetPixel(int x, int y, Color color) {
  CheckPixelAccess("SetPixel", 0);
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
  auto bytesPerPixel = static_cast<std::size_t>(TextureFormats::BytesPerPixel(format_));
  WritePixel(format_, data_.data() + (static_cast<std::size_t>(y) * width_ + x) * bytesPerPixel,
             {FromUnit(color.r), FromUnit(color.g), FromUnit(color.b), FromUnit(color.a)});
}

bool Texture2D::LoadImage(std::span<const std::uint8_t> bytes) {
  try {
    // Decoding finishes before anything is changed, so data that cannot be decoded leaves the
    // texture as it was.
    SetImage(ImageCodec::Decode(bytes));
  } catch (const ImageError&) {
    return false;
  }
  ++applyCount_;  // a loaded picture goes to the GPU without an Apply
  return true;
}

std::shared_ptr<Texture2D> Texture2D::FromImage(const DecodedImage& image) {
  // The 1 x 1 texture only provides an object; SetImage replaces its size, format and bytes.
  auto texture = Create(1, 1, TextureFormat::RGBA32);
  texture->SetImage(image);
  return texture;
}

void Texture2D::SetImage(const DecodedImage& image) {
  auto bytesPerPixel = static_cast<std::size_t>(TextureFormats::BytesPerPixel(image.format));
  std::size_t stride = static_cast<std::size_t>(image.width) * bytesPerPixel;
  // Width and height are tested first, so a stride computed from a negative width is never relied
  // on. Zero bytes per pixel would leave the rows without a usable length.
  if (image.width <= 0 || image.height <= 0 || image.width > kMaxSide || image.height > kMaxSide ||
      bytesPerPixel == 0 || image.pixels.size() != stride * static_cast<std::size_t>(image.height)) {
    throw TextureError("picture of " + std::to_string(image.width) + " x " + std::to_string(image.height) +
                       " does not fit its " + std::to_string(image.pixels.size()) + " bytes");
  }
  // Files run from the top down, textures from the bottom up.
  std::vector<std::uint8_t> flipped(image.pixels.size());
  for (int row = 0; row < image.height; ++row) {
    // The first row of a three-row picture goes to row 2, the top of the texture.
    std::memcpy(flipped.data() + static_cast<std::size_t>(image.height - 1 - row) * stride,
                image.pixels.data() + static_cast<std::size_t>(row) * stride, stride);
  }
  // The members change only after the checks and the copy have succeeded, so an exception leaves
  // the old picture whole.
  width_ = image.width;
  height_ = image.height;
  format_ = image.format;
  // The new buffer holds a single level, so any earlier mip chain ends here.
  mipmapCount_ = 1;
  // New pixels lift an earlier makeNoLongerReadable.
  readable_ = true;
  data_ = std::move(flipped);
}

std::vector<std::uint8_t> Texture2D::EncodeToPNG() const {
  CheckPixelAccess("EncodeToPNG", 0);
  DecodedImage image;
  image.width = width_;
  image.height = height_;
  image.format = TextureFormat::RGBA32;
  image.pixels.resize(static_cast<std::size_t>(width_) * height_ * 4);
  // Goes through GetPixels32, so every format it can read ends up as 8-bit RGBA.
  auto pixels = GetPixels32();
  for (int row = 0; row < height_; ++row) {
    for (int x = 0; x < width_; ++x) {
      // Takes the rows in reverse, undoing the bottom-up order because the encoder expects the top
      // row first.
      Color32 c = pixels[static_cast<std::size_t>(height_ - 1 - row) * width_ + x];
      std::uint8_t* out = image.pixels.data() + (static_cast<std::size_t>(row) * width_ + x) * 4;
      out[0] = c.r;
      out[1] = c.g;
      out[2] = c.b;
      out[3] = c.a;
    }
  }
  return ImageCodec::EncodePng(image);
}

// The first argument is unnamed and has no effect. Dropping readability keeps the bytes but makes
// CheckPixelAccess refuse them.
void Texture2D::Apply(bool, bool makeNoLongerReadable) {
  ++applyCount_;
  if (makeNoLongerReadable) readable_ = false;
}

void Texture2D::OnDestroyed() {
  data_.clear();
  // Clearing alone keeps the capacity; this asks the vector to give its memory back while the
  // object may still be referenced.
  data_.shrink_to_fit();
}

}  // namespace engine
