/*
 * Converts between 8-bit RGBA pictures and the stored bytes of a texture format. Encode and
 * DecodeOnCpu choose among three routes: libETC1 for ETC_RGB4, astcenc for the ASTC formats, and a
 * temporary Texture2D for formats with pixel access. Encode throws when it cannot do the job,
 * while DecodeOnCpu mostly answers with an empty result. FromImage and ToImage link these pictures
 * to decoded image files, turning the rows over on the way because the two kinds store them in
 * opposite order.
 */
#include "textures/formats/PictureCodec.h"

#include <etc1.h>

#include <astcenc.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/Texture2D.h"

namespace qz {
namespace {

using engine::TextureFormat;

struct AstcBlock {
  unsigned x, y;
};

// RGB and RGBA formats of one block size share an answer, as only the block's size matters to
// astcenc here. An empty result also tells callers that the format is not handled as ASTC.
std::optional<AstcBlock> AstcBlockOf(TextureFormat format) {
  switch (format) {
    case TextureFormat::ASTC_RGB_4x4: case TextureFormat::ASTC_RGBA_4x4: return AstcBlock{4, 4};
    case TextureFormat::ASTC_RGB_5x5: case TextureFormat::ASTC_RGBA_5x5: return AstcBlock{5, 5};
    case TextureFormat::ASTC_RGB_6x6: case TextureFormat::ASTC_RGBA_6x6: return AstcBlock{6, 6};
    case TextureFormat::ASTC_RGB_8x8: case TextureFormat::ASTC_RGBA_8x8: return AstcBlock{8, 8};
    case TextureFormat::ASTC_RGB_10x10: case TextureFormat::ASTC_RGBA_10x10: return AstcBlock{10, 10};
    case TextureFormat::ASTC_RGB_12x12: case TextureFormat::ASTC_RGBA_12x12: return AstcBlock{12, 12};
    default: return std::nullopt;
  }
}

// An astcenc context for one block size, freed when it goes.
class AstcContext {
 public:
  // A context made with decompressOnly cannot compress, so EncodeAstc passes false and DecodeAstc
  // passes true.
  AstcContext(AstcBlock block, bool decompressOnly) {
    astcenc_config config{};
    unsigned flags = decompressOnly ? ASTCENC_FLG_DECOMPRESS_ONLY : 0;
    // A block depth of 1 selects flat 2D blocks, and the LDR profile suits the 8-bit channels used
    // here.
    astcenc_error status = astcenc_config_init(ASTCENC_PRF_LDR, block.x, block.y, 1, ASTCENC_PRE_FAST, flags, &config);
    // The context is allocated for one thread, which is why the compress and decompress calls pass
    // thread index 0.
    if (status == ASTCENC_SUCCESS) status = astcenc_context_alloc(&config, 1, &context_);
    if (status != ASTCENC_SUCCESS)
      throw PictureCodecError(std::string("astcenc cannot start: ") + astcenc_get_error_string(status));
  }
  ~AstcContext() {
    if (context_) astcenc_context_free(context_);
  }
  // The context has a single owner; a copy would free it a second time.
  AstcContext(const AstcContext&) = delete;
  AstcContext& operator=(const AstcContext&) = delete;
  astcenc_context* get() const { return context_; }

 private:
  astcenc_context* context_ = nullptr;
};

// Channels go through in their own places. Alpha is encoded for the RGB formats too, so RGB and
// RGBA of one block size give the same bytes.
constexpr astcenc_swizzle kIdentity{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};

std::vector<std::uint8_t> EncodeAstc(const RgbaPicture& picture, AstcBlock block, std::size_t size) {
  AstcContext context(block, false);
  // astcenc_image takes its slices as non-const pointers, so the encoder works on a copy of the
  // const picture.
  std::vector<std::uint8_t> pixels = picture.pixels;
  void* slices[] = {pixels.data()};
  astcenc_image image{static_cast<unsigned>(picture.width), static_cast<unsigned>(picture.height), 1,
                      ASTCENC_TYPE_U8, slices};
  // ASTC stores any block in 16 bytes: a 10 x 10 picture in 4 x 4 blocks has 3 x 3 of them, or 144
  // bytes. The buffer must hold them all.
  std::vector<std::uint8_t> out(size);
  astcenc_error status = astcenc_compress_image(context.get(), &image, &kIdentity, out.data(), out.size(), 0);
  if (status != ASTCENC_SUCCESS)
    throw PictureCodecError(std::string("astcenc cannot encode: ") + astcenc_get_error_string(status));
  return out;
}

// Decodes straight into the result's own pixels. Data that astcenc rejects gives an empty result,
// but a context that cannot start still throws.
std::optional<RgbaPicture> DecodeAstc(const PictureRecord& record, AstcBlock block) {
  AstcContext context(block, true);
  RgbaPicture picture{record.width, record.height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(record.width) * record.height * 4)};
  void* slices[] = {picture.pixels.data()};
  astcenc_image image{static_cast<unsigned>(record.width), static_cast<unsigned>(record.height), 1, ASTCENC_TYPE_U8,
                      slices};
  if (astcenc_decompress_image(context.get(), record.data.data(), record.data.size(), &image, &kIdentity, 0) !=
      ASTCENC_SUCCESS)
    return std::nullopt;
  return picture;
}

// libETC1 gets whole blocks only: its handling of partly covered blocks
// garbles their pixels, so pictures are padded to multiples of 4 by repeating
// their last column and row (the block grid, and so the bytes, stay the same).
unsigned PaddedSide(int side) { return (static_cast<unsigned>(side) + 3) / 4 * 4; }

std::vector<std::uint8_t> EncodeEtc1(const RgbaPicture& picture) {
  // A side of 5 becomes (5 + 3) / 4 * 4 = 8, and a side of 8 stays 8.
  const unsigned width = PaddedSide(picture.width);
  const unsigned height = PaddedSide(picture.height);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  for (unsigned y = 0; y < height; ++y) {
    const unsigned fromY = std::min<unsigned>(y, static_cast<unsigned>(picture.height) - 1);
    for (unsigned x = 0; x < width; ++x) {
      // In a picture 5 wide, columns 5, 6 and 7 of the padded copy all read column 4.
      const unsigned fromX = std::min<unsigned>(x, static_cast<unsigned>(picture.width) - 1);
      // Three of the four bytes are copied, because ETC1 has no alpha; DecodeEtc1 fills in 255 for
      // it.
      std::memcpy(&rgb[(static_cast<std::size_t>(y) * width + x) * 3],
                  &picture.pixels[(static_cast<std::size_t>(fromY) * picture.width + fromX) * 4], 3);
    }
  }
  std::vector<std::uint8_t> out(etc1_get_encoded_data_size(width, height));
  // libETC1 reports success as 0. The last size passed is the row stride in bytes, without any gap
  // between rows.
  if (etc1_encode_image(rgb.data(), width, height, 3, width * 3, out.data()) != 0)
    throw PictureCodecError("libETC1 cannot encode a picture of " + std::to_string(picture.width) + " x " +
                            std::to_string(picture.height));
  return out;
}

std::optional<RgbaPicture> DecodeEtc1(const PictureRecord& record) {
  const unsigned width = PaddedSide(record.width);
  const unsigned height = PaddedSide(record.height);
  // libETC1 is given no data length, so this test is what keeps it from reading past the end. ETC1
  // takes 8 bytes per 4 x 4 block: a 5 x 5 picture pads to 8 x 8 and needs 32.
  if (record.data.size() < etc1_get_encoded_data_size(width, height)) return std::nullopt;
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
  if (etc1_decode_image(record.data.data(), rgb.data(), width, height, 3, width * 3) != 0) return std::nullopt;
  RgbaPicture picture{record.width, record.height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(record.width) * record.height * 4)};
  for (int y = 0; y < record.height; ++y) {
    for (int x = 0; x < record.width; ++x) {
      std::uint8_t* to = &picture.pixels[(static_cast<std::size_t>(y) * record.width + x) * 4];
      // The source steps by the padded width and the target by the real one, which cuts the
      // padding off again.
      std::memcpy(to, &rgb[(static_cast<std::size_t>(y) * width + static_cast<unsigned>(x)) * 3], 3);
      to[3] = 255;
    }
  }
  return picture;
}

// The plain copy relies on Color32 being four bytes in the order r, g, b, a, the same as the
// picture's pixels.
std::vector<engine::Color32> AsColors(const RgbaPicture& picture) {
  std::vector<engine::Color32> colors(picture.pixels.size() / 4);
  std::memcpy(colors.data(), picture.pixels.data(), colors.size() * 4);
  return colors;
}

}  // namespace

// Names must match exactly, in lower case. The alpha flag matters for the ASTC names alone; the
// others fix their format. A name added here belongs in FormatNames as well.
std::optional<TextureFormat> PictureCodec::FormatOfName(std::string_view name, bool alpha) {
  if (name == "rgb24") return TextureFormat::RGB24;
  if (name == "rgba32") return TextureFormat::RGBA32;
  if (name == "rgb565") return TextureFormat::RGB565;
  if (name == "argb4444") return TextureFormat::ARGB4444;
  if (name == "etc1") return TextureFormat::ETC_RGB4;
  if (name == "astc4x4") return alpha ? TextureFormat::ASTC_RGBA_4x4 : TextureFormat::ASTC_RGB_4x4;
  if (name == "astc5x5") return alpha ? TextureFormat::ASTC_RGBA_5x5 : TextureFormat::ASTC_RGB_5x5;
  if (name == "astc6x6") return alpha ? TextureFormat::ASTC_RGBA_6x6 : TextureFormat::ASTC_RGB_6x6;
  if (name == "astc8x8") return alpha ? TextureFormat::ASTC_RGBA_8x8 : TextureFormat::ASTC_RGB_8x8;
  return std::nullopt;
}

const std::vector<std::string>& PictureCodec::FormatNames() {
  static const std::vector<std::string> names{"rgb24", "rgba32", "rgb565", "argb4444", "etc1",
                                              "astc4x4", "astc5x5", "astc6x6", "astc8x8"};
  return names;
}

// The ETC1 and ASTC branches come before the pixel access test, since they use their own encoders
// and not Texture2D.
std::vector<std::uint8_t> PictureCodec::Encode(const RgbaPicture& picture, TextureFormat format) {
  auto size = engine::TextureFormats::LevelSize(format, picture.width, picture.height);
  if (!size) throw PictureCodecError("cannot encode pictures as " + std::string(engine::TextureFormats::Name(format)));
  if (format == TextureFormat::ETC_RGB4) return EncodeEtc1(picture);
  if (auto block = AstcBlockOf(format)) return EncodeAstc(picture, *block, *size);
  if (!engine::TextureFormats::HasPixelAccess(format))
    throw PictureCodecError("cannot encode pictures as " + std::string(engine::TextureFormats::Name(format)));
  auto texture = engine::Texture2D::Create(picture.width, picture.height, format, false);
  // The texture does the conversion: it takes 32-bit colours and hands back raw bytes in its own
  // format.
  texture->SetPixels32(AsColors(picture));
  auto raw = texture->GetRawTextureData();
  return {raw.begin(), raw.end()};
}

std::optional<RgbaPicture> PictureCodec::DecodeOnCpu(const PictureRecord& record) {
  auto format = engine::TextureFormats::FromCode(record.formatCode);
  // The sides are tested before LevelSize and the decoders use them, so zero and negative sizes
  // end here.
  if (!format || record.width <= 0 || record.height <= 0) return std::nullopt;
  auto size = engine::TextureFormats::LevelSize(*format, record.width, record.height);
  // The data must have exactly the size of one level; both shorter and longer records are refused.
  if (!size || record.data.size() != *size) return std::nullopt;
  if (*format == TextureFormat::ETC_RGB4) return DecodeEtc1(record);
  if (auto block = AstcBlockOf(*format)) return DecodeAstc(record, *block);
  if (!engine::TextureFormats::HasPixelAccess(*format)) return std::nullopt;
  auto texture = engine::Texture2D::Create(record.width, record.height, *format, false);
  texture->LoadRawTextureData(record.data);
  auto colors = texture->GetPixels32();
  RgbaPicture picture{record.width, record.height, std::vector<std::uint8_t>(colors.size() * 4)};
  std::memcpy(picture.pixels.data(), colors.data(), picture.pixels.size());
  return picture;
}

RgbaPicture PictureCodec::FromImage(const engine::DecodedImage& image) {
  const int channels = image.format == TextureFormat::RGBA32 ? 4 : 3;
  RgbaPicture picture{image.width, image.height,
                      std::vector<std::uint8_t>(static_cast<std::size_t>(image.width) * image.height * 4)};
  for (int y = 0; y < image.height; ++y) {
    // Rows are read from the last one up: with a height of 3, row 0 of the picture comes from row
    // 2 of the image.
    const std::uint8_t* from = image.pixels.data() + static_cast<std::size_t>(image.height - 1 - y) * image.width * channels;
    std::uint8_t* to = picture.pixels.data() + static_cast<std::size_t>(y) * image.width * 4;
    for (int x = 0; x < image.width; ++x, from += channels, to += 4) {
      to[0] = from[0];
      to[1] = from[1];
      to[2] = from[2];
      to[3] = channels == 4 ? from[3] : 255;
    }
  }
  return picture;
}

// The reverse of FromImage: it turns the rows over again and keeps alpha, so going there and back
// gives the same pixels.
engine::DecodedImage PictureCodec::ToImage(const RgbaPicture& picture) {
  engine::DecodedImage image{picture.width, picture.height, TextureFormat::RGBA32,
                             std::vector<std::uint8_t>(picture.pixels.size())};
  const std::size_t row = static_cast<std::size_t>(picture.width) * 4;
  for (int y = 0; y < picture.height; ++y)
    std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * row,
                picture.pixels.data() + static_cast<std::size_t>(picture.height - 1 - y) * row, row);
  return image;
}

}  // namespace qz
