/*
 * Turns the bytes of a BMP file into RGB24 pixels, or into a description that keeps the rows raw.
 * Both byte loaders first run ParseHeaders, which checks the headers, collects masks and palette
 * and leaves the reader at the first pixel row. LoadBMP then decodes at once through DecodeRows,
 * while LoadSimpleBmpData copies the rows out so that a caller can pass them to DecodeRows in
 * bands. DecodeRows picks a mask or a palette decoder by bit depth. Bad headers give a null
 * result, but a file that is only short of pixels still gives its headers, without pixel data.
 */
#include "textures/BMPLoader.h"

#include <array>
#include <bit>
#include <cstdlib>
#include <optional>

#include "engine/Debug.h"
#include "engine/Texture2D.h"
#include "engine/WholeFile.h"

namespace qz {
namespace {

constexpr std::uint16_t kMagic = 0x4D42;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::size_t kFileHeaderSize = 14;

// Little-endian reads that stop at the end of the bytes.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  // Compares count with what is left instead of adding it to the position, so a huge count cannot
  // wrap around. A position past the end, which Seek allows, gives false even for a count of 0.
  // The read methods check nothing themselves, so each read needs a Has that covers it.
  bool Has(std::uint64_t count) const { return position_ <= bytes_.size() && count <= bytes_.size() - position_; }
  std::uint16_t U16() {
    std::uint16_t value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
  }
  std::uint32_t U32() {
    std::uint32_t value = 0;
    // Goes from the highest byte down, so the bytes 28 00 00 00 give 40 whatever the byte order of
    // the machine.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[position_ + static_cast<std::size_t>(i)];
    position_ += 4;
    return value;
  }
  std::uint8_t U8() { return bytes_[position_++]; }
  void Seek(std::uint64_t position) { position_ = position; }
  std::uint64_t position() const { return position_; }
  std::uint64_t length() const { return bytes_.size(); }

 private:
  // Only a view: the bytes must outlive the reader.
  std::span<const std::uint8_t> bytes_;
  std::uint64_t position_ = 0;
};

bool IsAccepted(BMPComressionMode mode) {
  return mode == BMPComressionMode::BI_RGB || mode == BMPComressionMode::BI_BITFIELDS ||
         mode == BMPComressionMode::BI_ALPHABITFIELDS;
}

bool IsIndexed(std::uint16_t bits) { return bits == 1 || bits == 2 || bits == 4 || bits == 8; }
bool IsDirect(std::uint16_t bits) { return bits == 32 || bits == 24 || bits == 16; }

std::int32_t Absolute(std::int32_t value) {
  // The most negative value has no positive counterpart; no picture is that large.
  if (value == INT32_MIN) return INT32_MAX;
  return value < 0 ? -value : value;
}

// The pixel bytes a picture's rows take, or none when the figure passes 64 bits.
std::optional<std::uint64_t> PixelBytes(const SimpleBmpData& layout) {
  std::uint64_t total = 0;
  if (__builtin_mul_overflow(BMPLoader::RowLength(layout), static_cast<std::uint64_t>(layout.height), &total))
    return std::nullopt;
  return total;
}

void LogShort(const SimpleBmpData& layout, const ByteReader& in, std::uint64_t needed) {
  if (layout.bitsPerPixel == 32) {
    engine::Debug::LogError("Unexpected end of file.");
    return;
  }
  if (layout.bitsPerPixel == 16) engine::Debug::Log("Count: " + std::to_string(needed));
  engine::Debug::LogError("Unexpected end of file. (Have " + std::to_string(in.position() + needed) +
                          " bytes, expected " + std::to_string(in.length()) + " bytes)");
}

// No Parsed at all means unusable headers; a Parsed with complete false has good headers but too
// few pixel bytes, and the loaders then leave the rows alone.
struct Parsed {
  SimpleBmpData layout;
  std::uint64_t pixelBytes = 0;
  bool complete = false;  // the bytes hold every announced pixel row
};

// Header parsing shared by both loaders; leaves the reader at the pixel rows.
std::optional<Parsed> ParseHeaders(ByteReader& in, const BMPLoader& options) {
  Parsed parsed;
  SimpleBmpData& d = parsed.layout;
  // The magic is read inside the condition, after Has, so an empty or one-byte input ends here
  // with the same message.
  if (!in.Has(2) || (d.header.magic = in.U16()) != kMagic) {
    engine::Debug::LogError("Not a BMP file");
    return std::nullopt;
  }
  // 16 bytes: the 12 left of the file header plus the size field that opens the info header.
  if (!in.Has(kFileHeaderSize - 2 + 4)) {
    engine::Debug::LogError("Unexpected end of file.");
    return std::nullopt;
  }
  d.header.filesize = in.U32();
  d.header.reserved = in.U32();
  d.header.offset = in.U32();
  d.info.size = in.U32();
  if (d.info.size != kInfoHeaderSize) {
    engine::Debug::LogError("Unsupported header format");
    return std::nullopt;
  }
  if (!in.Has(kInfoHeaderSize - 4)) {
    engine::Debug::LogError("Unexpected end of file.");
    return std::nullopt;
  }
  BitmapInfoHeader& info = d.info;
  info.width = static_cast<std::int32_t>(in.U32());
  info.height = static_cast<std::int32_t>(in.U32());
  info.nColorPlanes = in.U16();
  info.nBitsPerPixel = in.U16();
  // The enum has a fixed underlying type, so an unlisted code is still a valid value; IsAccepted
  // turns it away below and the log shows its number.
  info.compressionMethod = static_cast<BMPComressionMode>(static_cast<std::int32_t>(in.U32()));
  info.rawImageSize = in.U32();
  info.xPPM = static_cast<std::int32_t>(in.U32());
  info.yPPM = static_cast<std::int32_t>(in.U32());
  info.nPaletteColors = in.U32();
  info.nImportantColors = in.U32();
  if (!IsAccepted(info.compressionMethod)) {
    engine::Debug::LogError("Unsupported format: " + CompressionName(info.compressionMethod));
    return std::nullopt;
  }
  // Only the magnitudes go into the layout. The sign of the height stays in info.height, and no
  // rows are flipped here.
  d.width = Absolute(info.width);
  d.height = Absolute(info.height);
  d.bitsPerPixel = info.nBitsPerPixel;

  in.Seek(kFileHeaderSize + info.size);
  // Five bits per channel for 16-bit pixels; 24 and 32 bits keep the masks SimpleBmpData starts
  // with. Masks stored in the file replace either set.
  if (d.bitsPerPixel < 24) {
    d.rMask = 0x7C00;
    d.gMask = 0x03E0;
    d.bMask = 0x001F;
  }
  bool bitFields = info.compressionMethod == BMPComressionMode::BI_BITFIELDS;
  bool alphaBitFields = info.compressionMethod == BMPComressionMode::BI_ALPHABITFIELDS;
  if (bitFields || alphaBitFields) {
    // The 16 includes the alpha mask, which is read further down without a check of its own.
    if (!in.Has(alphaBitFields ? 16 : 12)) {
      engine::Debug::LogError("Unexpected end of file.");
      return std::nullopt;
    }
    d.rMask = in.U32();
    d.gMask = in.U32();
    d.bMask = in.U32();
  }
  if (options.ForceAlphaReadWhenPossible) {
    // Alpha gets the pixel bits that no colour uses: with the default masks at 32 bits, 0x00FFFFFF
    // ^ 0xFFFFFFFF = 0xFF000000. The shift is done in 64 bits because a 32-bit value cannot be
    // shifted by 32.
    std::uint64_t all = (std::uint64_t{1} << std::min<unsigned>(d.bitsPerPixel, 32)) - 1;
    d.aMask = static_cast<std::uint32_t>((d.rMask | d.gMask | d.bMask) ^ all);
  }
  // Comes after the forced value so that the file's own mask wins, and before the palette because
  // these are the next four bytes.
  if (alphaBitFields) d.aMask = in.U32();

  if (d.bitsPerPixel <= 8) {
    // A stored count of 0 means a full palette, for example 16 entries at 4 bits. In 64 bits count
    // * 4 cannot wrap, and Has tests it before the reserve, so the memory asked for stays in
    // proportion to the input.
    std::uint64_t count = info.nPaletteColors != 0 ? info.nPaletteColors : (std::uint64_t{1} << d.bitsPerPixel);
    if (!in.Has(count * 4)) {
      engine::Debug::LogError("Unexpected end of file.");
      return std::nullopt;
    }
    bool alpha = options.ReadPaletteAlpha || options.ForceAlphaReadWhenPossible;
    d.palette.emplace();
    d.palette->reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
      engine::Color32 color;
      color.b = in.U8();
      color.g = in.U8();
      color.r = in.U8();
      // Read even when it is not used, or the next entry would start one byte early.
      std::uint8_t a = in.U8();
      color.a = alpha ? a : 255;
      d.palette->push_back(color);
    }
  }
  if (!IsDirect(d.bitsPerPixel) && !IsIndexed(d.bitsPerPixel)) {
    engine::Debug::LogError("Unsupported file format: " + CompressionName(info.compressionMethod) +
                            " BPP: " + std::to_string(d.bitsPerPixel));
    return std::nullopt;
  }
  // The header's offset decides where the rows start, not the end of the palette. An offset past
  // the end makes Has fail below, which leaves complete false.
  in.Seek(d.header.offset);
  auto needed = PixelBytes(d);
  parsed.complete = needed && in.Has(*needed);
  parsed.pixelBytes = needed.value_or(UINT64_MAX);
  if (!parsed.complete) LogShort(d, in, parsed.pixelBytes);
  return parsed;
}

struct Channel {
  std::uint32_t mask;
  int shift;
  // Cuts one channel out of a pixel: mask 0x0000FF00 has shift 8, so 0x00123456 gives 0x34. An
  // empty mask has shift -1 and gives 0, since shifting by a negative count is undefined.
  std::uint8_t Of(std::uint32_t value) const {
    return shift < 0 ? 0 : static_cast<std::uint8_t>((value & mask) >> shift);
  }
};

// fetch(p, x) returns pixel x of the row at p as one integer. Rows advance by rowLength, which
// skips their padding, while out advances 3 bytes per pixel without gaps. Nothing is
// bounds-checked here: DecodeRows has already sized out and compared rows with rowCount.
template <class Fetch>
void DecodeDirect(const SimpleBmpData& d, std::span<const std::uint8_t> rows, std::int64_t rowCount,
                  std::uint64_t rowLength, std::uint8_t* out, Fetch fetch) {
  const Channel r{d.rMask, BMPLoader::GetShiftCount(d.rMask)};
  const Channel g{d.gMask, BMPLoader::GetShiftCount(d.gMask)};
  const Channel b{d.bMask, BMPLoader::GetShiftCount(d.bMask)};
  const std::int64_t width = d.width;
  for (std::int64_t y = 0; y < rowCount; ++y) {
    const std::uint8_t* p = rows.data() + static_cast<std::size_t>(y) * rowLength;
    for (std::int64_t x = 0; x < width; ++x) {
      std::uint32_t value = fetch(p, x);
      out[0] = r.Of(value);
      out[1] = g.Of(value);
      out[2] = b.Of(value);
      out += 3;
    }
  }
}

void DecodeIndexed(const SimpleBmpData& d, std::span<const std::uint8_t> rows, std::int64_t rowCount,
                   std::uint64_t rowLength, std::uint8_t* out) {
  // Every index a pixel can hold, with black beyond the palette.
  std::array<std::array<std::uint8_t, 3>, 256> colours{};
  const auto& palette = *d.palette;
  // The table has a fixed 256 entries, so an index of up to 8 bits stays inside it even when the
  // palette is shorter; palette entries past 256 are ignored.
  for (std::size_t i = 0; i < colours.size() && i < palette.size(); ++i)
    colours[i] = {palette[i].r, palette[i].g, palette[i].b};
  const unsigned bits = d.bitsPerPixel;
  const unsigned perByte = 8 / bits;
  const unsigned mask = (1u << bits) - 1;
  const std::int64_t width = d.width;
  for (std::int64_t y = 0; y < rowCount; ++y) {
    const std::uint8_t* p = rows.data() + static_cast<std::size_t>(y) * rowLength;
    for (std::int64_t x = 0; x < width; ++x) {
      unsigned index;
      if (bits == 8) {
        index = p[x];
      } else {
        unsigned slot = static_cast<unsigned>(x % perByte);
        // The leftmost pixel sits in the highest bits. At 2 bits, x = 5 is slot 1 of byte 1, so
        // the byte is shifted right by 8 - 2 * 2 = 4 and masked with 3.
        index = (p[x / perByte] >> (8 - bits * (slot + 1))) & mask;
      }
      const auto& colour = colours[index];
      out[0] = colour[0];
      out[1] = colour[1];
      out[2] = colour[2];
      out += 3;
    }
  }
}

}  // namespace

std::string CompressionName(BMPComressionMode mode) {
  switch (mode) {
    case BMPComressionMode::BI_RGB: return "BI_RGB";
    case BMPComressionMode::BI_RLE8: return "BI_RLE8";
    case BMPComressionMode::BI_RLE4: return "BI_RLE4";
    case BMPComressionMode::BI_BITFIELDS: return "BI_BITFIELDS";
    case BMPComressionMode::BI_JPEG: return "BI_JPEG";
    case BMPComressionMode::BI_PNG: return "BI_PNG";
    case BMPComressionMode::BI_ALPHABITFIELDS: return "BI_ALPHABITFIELDS";
    case BMPComressionMode::BI_CMYK: return "BI_CMYK";
    case BMPComressionMode::BI_CMYKRLE8: return "BI_CMYKRLE8";
    case BMPComressionMode::BI_CMYKRLE4: return "BI_CMYKRLE4";
  }
  return std::to_string(static_cast<std::int32_t>(mode));
}

std::shared_ptr<engine::Texture2D> BMPImage::ToRGB24() const {
  auto texture = engine::Texture2D::Create(width, height, engine::TextureFormat::RGB24, false);
  texture->set_filterMode(engine::FilterMode::Point);
  // Without pixels the upload is skipped, but the texture is still created at full size and
  // applied.
  if (!imageData.empty()) texture->LoadRawTextureData(imageData);
  texture->Apply();
  return texture;
}

// countr_zero gives 32 for an empty mask, too far to shift a 32-bit value, so that case gets -1,
// which Channel::Of tests for.
int BMPLoader::GetShiftCount(std::uint32_t mask) { return mask == 0 ? -1 : std::countr_zero(mask); }

std::uint64_t BMPLoader::RowLength(const SimpleBmpData& layout) {
  auto width = static_cast<std::uint64_t>(layout.width);
  if (layout.bitsPerPixel == 32) return width * 4;
  // Rounds the row's bits up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) /
  // 32 = 4 words, so 16 bytes of which the last is padding.
  return (width * layout.bitsPerPixel + 31) / 32 * 4;
}

std::vector<std::uint8_t> BMPLoader::DecodeRows(const SimpleBmpData& layout, std::span<const std::uint8_t> rows,
                                                std::int64_t rowCount) {
  const std::uint64_t rowLength = RowLength(layout);
  if (rowCount <= 0 || layout.width <= 0) return {};
  // Divides rather than multiplies so that large counts cannot overflow. Too few bytes give an
  // empty result, not a partial picture. The max avoids dividing by zero when a depth of 0 makes
  // the row length 0.
  if (static_cast<std::uint64_t>(rowCount) > rows.size() / std::max<std::uint64_t>(rowLength, 1)) return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(rowCount) * 3);
  switch (layout.bitsPerPixel) {
    case 32:
      DecodeDirect(layout, rows, rowCount, rowLength, out.data(), [](const std::uint8_t* p, std::int64_t x) {
        const std::uint8_t* q = p + x * 4;
        // The top byte is widened to unsigned before its shift, so that 0x80 and above do not land
        // in the sign bit of an int.
        return static_cast<std::uint32_t>(q[0] | (q[1] << 8) | (q[2] << 16)) | (static_cast<std::uint32_t>(q[3]) << 24);
      });
      break;
    case 24:
      DecodeDirect(layout, rows, rowCount, rowLength, out.data(), [](const std::uint8_t* p, std::int64_t x) {
        const std::uint8_t* q = p + x * 3;
        return static_cast<std::uint32_t>(q[0] | (q[1] << 8) | (q[2] << 16));
      });
      break;
    case 16:
      DecodeDirect(layout, rows, rowCount, rowLength, out.data(), [](const std::uint8_t* p, std::int64_t x) {
        const std::uint8_t* q = p + x * 2;
        return static_cast<std::uint32_t>(q[0] | (q[1] << 8));
      });
      break;
    default:
      // DecodeIndexed dereferences the palette and divides by the depth, so both are checked
      // first.
      if (!layout.palette || !IsIndexed(layout.bitsPerPixel)) return {};
      DecodeIndexed(layout, rows, rowCount, rowLength, out.data());
  }
  return out;
}

std::shared_ptr<BMPImage> BMPLoader::LoadBMP(std::span<const std::uint8_t> bytes) const {
  ByteReader in(bytes);
  auto parsed = ParseHeaders(in, *this);
  if (!parsed) return nullptr;
  auto image = std::make_shared<BMPImage>();
  image->header = parsed->layout.header;
  image->info = parsed->layout.info;
  image->width = parsed->layout.width;
  image->height = parsed->layout.height;
  // When complete is true the reader's position lies within bytes, which subspan requires.
  if (parsed->complete)
    image->imageData = DecodeRows(parsed->layout, bytes.subspan(static_cast<std::size_t>(in.position())),
                                  parsed->layout.height);
  return image;
}

std::shared_ptr<BMPImage> BMPLoader::LoadBMP(const std::filesystem::path& fileName) const {
  std::error_code error;
  auto bytes = engine::WholeFile::TryRead(fileName, engine::WholeFile::kNoLimit, error);
  if (!bytes) {
    engine::Debug::LogError("Cannot open BMP file " + fileName.string());
    return nullptr;
  }
  return LoadBMP(*bytes);
}

std::shared_ptr<SimpleBmpData> BMPLoader::LoadSimpleBmpData(std::span<const std::uint8_t> bytes) const {
  ByteReader in(bytes);
  auto parsed = ParseHeaders(in, *this);
  if (!parsed) return nullptr;
  // Only layout is moved from; complete and pixelBytes are separate fields and stay usable below.
  auto data = std::make_shared<SimpleBmpData>(std::move(parsed->layout));
  if (parsed->complete) {
    auto start = bytes.begin() + static_cast<std::ptrdiff_t>(in.position());
    // Copies exactly the announced rows and leaves out whatever follows them. Row n starts at n x
    // RowLength in picData, which is how a caller finds a band for DecodeRows.
    data->picData.assign(start, start + static_cast<std::ptrdiff_t>(parsed->pixelBytes));
  }
  return data;
}

}  // namespace qz
