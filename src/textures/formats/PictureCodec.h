#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ImageCodec.h"
#include "engine/TextureFormat.h"
#include "textures/formats/PicturePack.h"

namespace qz {

// A picture that cannot be encoded in the format asked for.
class PictureCodecError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// RGBA32 pixels, rows from the bottom up (the row order of engine textures
// and of picture records).
struct RgbaPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> pixels;
};

// Encodes pictures into the texture formats picture packs carry (the
// uncompressed ones through the engine's own pixel packing, ETC1 through
// Android's libETC1, ASTC through astcenc) and decodes records back to pixels.
class PictureCodec {
 public:
  // The format names the content tools accept: rgb24, rgba32, rgb565,
  // argb4444, etc1, astc4x4, astc5x5, astc6x6, astc8x8. ASTC is stored as
  // the RGB variant in opaque packs and the RGBA variant in alpha packs.
  static std::optional<engine::TextureFormat> FormatOfName(std::string_view name, bool alpha);
  static const std::vector<std::string>& FormatNames();

  // Raw level-0 bytes of the picture in the format; throws PictureCodecError
  // for a format this codec cannot write.
  static std::vector<std::uint8_t> Encode(const RgbaPicture& picture, engine::TextureFormat format);

  // A record's pixels decoded on the CPU (the uncompressed formats, ETC1 and
  // ASTC); none for another format.
  static std::optional<RgbaPicture> DecodeOnCpu(const PictureRecord& record);

  // Between files (rows top down, RGBA32 or RGB24) and records (bottom up, RGBA32).
  static RgbaPicture FromImage(const engine::DecodedImage& image);
  static engine::DecodedImage ToImage(const RgbaPicture& picture);
};

}  // namespace qz
