/*
 * Chooses how each engine texture format reaches OpenGL ES 3: uploaded as it is, converted to
 * RGBA8 first, or passed on as compressed blocks. Formats outside the core standard depend on the
 * extensions the context reports, so the same format can give different results on different
 * devices. A default-constructed result means that there is no way to upload the format here.
 */
#include "engine/render/GLTextureFormat.h"

#include <GLES3/gl3.h>
// The extensions' names, after the core ones they build on.
#include <GLES2/gl2ext.h>

#include "engine/render/GraphicsCaps.h"

namespace engine::render {
namespace {

using Kind = GLTextureFormat::Kind;

// GL accepts only certain combinations of these three values, so they have to be changed together.
GLTextureFormat Direct(GLenum internalFormat, GLenum format, GLenum type) {
  return {Kind::Direct, internalFormat, format, type};
}
// Format and type stay 0 because a compressed upload is described by its internal format alone.
GLTextureFormat Compressed(GLenum internalFormat) { return {Kind::Compressed, internalFormat, 0, 0}; }
GLTextureFormat CompressedIf(bool available, GLenum internalFormat) {
  return available ? Compressed(internalFormat) : GLTextureFormat{};
}
// Describes the data after conversion, four bytes per pixel in the order red, green, blue, alpha,
// not the data as stored.
GLTextureFormat Converted() { return {Kind::Converted, GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE}; }

// This one extension covers all the 2D block sizes, so the size plays no part in the check.
GLTextureFormat Astc(const GraphicsCaps& caps, GLenum internalFormat) {
  return CompressedIf(caps.HasExtension("GL_KHR_texture_compression_astc_ldr"), internalFormat);
}

}  // namespace

GLTextureFormat GLTextureFormat::For(TextureFormat format, const GraphicsCaps& caps) {
  using F = TextureFormat;
  // The s3tc extension includes DXT1 and DXT5, but some contexts offer them only through the
  // single-format extensions, so either one is enough. The DXT5 constant used below has the same
  // value in both.
  bool s3tc = caps.HasExtension("GL_EXT_texture_compression_s3tc");
  bool dxt1 = s3tc || caps.HasExtension("GL_EXT_texture_compression_dxt1");
  bool dxt5 = s3tc || caps.HasExtension("GL_ANGLE_texture_compression_dxt5");
  bool rgtc = caps.HasExtension("GL_EXT_texture_compression_rgtc");
  bool bptc = caps.HasExtension("GL_EXT_texture_compression_bptc");
  switch (format) {
    case F::RGB24:
      return Direct(GL_RGB8, GL_RGB, GL_UNSIGNED_BYTE);
    case F::RGBA32:
      return Direct(GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE);
    case F::RGB565:
      return Direct(GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5);
    case F::R8:
      return Direct(GL_R8, GL_RED, GL_UNSIGNED_BYTE);
    case F::RG16:
      return Direct(GL_RG8, GL_RG, GL_UNSIGNED_BYTE);

    // Converting leaves 8 bits per channel, so the half and full float formats lose range and
    // precision on this path.
    case F::Alpha8:
    case F::ARGB4444:
    case F::RGBA4444:
    case F::ARGB32:
    case F::BGRA32:
    case F::R16:
    case F::RHalf:
    case F::RGHalf:
    case F::RGBAHalf:
    case F::RFloat:
    case F::RGFloat:
    case F::RGBAFloat:
    case F::YUY2:
    case F::RGB9e5Float:
      return Converted();

    // ETC1 is a subset of ETC2, which every ES 3 context decodes.
    case F::ETC_RGB4:
      return Compressed(GL_COMPRESSED_RGB8_ETC2);
    case F::ETC2_RGB:
      return Compressed(GL_COMPRESSED_RGB8_ETC2);
    case F::ETC2_RGBA1:
      return Compressed(GL_COMPRESSED_RGB8_PUNCHTHROUGH_ALPHA1_ETC2);
    case F::ETC2_RGBA8:
      return Compressed(GL_COMPRESSED_RGBA8_ETC2_EAC);
    // The EAC formats are core in ES 3 too and need no check. Signed data has its own internal
    // format because its values decode to -1 to 1 instead of 0 to 1.
    case F::EAC_R:
      return Compressed(GL_COMPRESSED_R11_EAC);
    case F::EAC_R_SIGNED:
      return Compressed(GL_COMPRESSED_SIGNED_R11_EAC);
    case F::EAC_RG:
      return Compressed(GL_COMPRESSED_RG11_EAC);
    case F::EAC_RG_SIGNED:
      return Compressed(GL_COMPRESSED_SIGNED_RG11_EAC);

    // The RGB variant is chosen, so texels that a DXT1 block marks as transparent are read as
    // opaque black.
    case F::DXT1:
      return CompressedIf(dxt1, GL_COMPRESSED_RGB_S3TC_DXT1_EXT);
    case F::DXT5:
      return CompressedIf(dxt5, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT);
    case F::BC4:
      return CompressedIf(rgtc, GL_COMPRESSED_RED_RGTC1_EXT);
    case F::BC5:
      return CompressedIf(rgtc, GL_COMPRESSED_RED_GREEN_RGTC2_EXT);
    case F::BC6H:
      return CompressedIf(bptc, GL_COMPRESSED_RGB_BPTC_UNSIGNED_FLOAT_EXT);
    case F::BC7:
      return CompressedIf(bptc, GL_COMPRESSED_RGBA_BPTC_UNORM_EXT);

    // Both names share one GL format because each ASTC block says for itself whether it carries
    // alpha. A block takes 16 bytes at any size, so 4x4 costs 8 bits per pixel and 12x12 about
    // 0.89.
    case F::ASTC_RGB_4x4:
    case F::ASTC_RGBA_4x4:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_4x4_KHR);
    case F::ASTC_RGB_5x5:
    case F::ASTC_RGBA_5x5:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_5x5_KHR);
    case F::ASTC_RGB_6x6:
    case F::ASTC_RGBA_6x6:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_6x6_KHR);
    case F::ASTC_RGB_8x8:
    case F::ASTC_RGBA_8x8:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_8x8_KHR);
    case F::ASTC_RGB_10x10:
    case F::ASTC_RGBA_10x10:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_10x10_KHR);
    case F::ASTC_RGB_12x12:
    case F::ASTC_RGBA_12x12:
      return Astc(caps, GL_COMPRESSED_RGBA_ASTC_12x12_KHR);

    // Unlike ASTC, PVRTC has separate GL formats with and without alpha; the digit in the name is
    // the number of bits per pixel.
    case F::PVRTC_RGB2:
      return CompressedIf(caps.HasExtension("GL_IMG_texture_compression_pvrtc"), GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG);
    case F::PVRTC_RGBA2:
      return CompressedIf(caps.HasExtension("GL_IMG_texture_compression_pvrtc"), GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG);
    case F::PVRTC_RGB4:
      return CompressedIf(caps.HasExtension("GL_IMG_texture_compression_pvrtc"), GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG);
    case F::PVRTC_RGBA4:
      return CompressedIf(caps.HasExtension("GL_IMG_texture_compression_pvrtc"), GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG);

    // Crunched data needs its own decoder; the Nintendo 3DS ETC variants
    // keep their blocks in another order than GL reads them.
    case F::DXT1Crunched:
    case F::DXT5Crunched:
    case F::ETC_RGB4Crunched:
    case F::ETC2_RGBA8Crunched:
    case F::ETC_RGB4_3DS:
    case F::ETC_RGBA8_3DS:
      return {};
  }
  // Reached only by a value that no case names. As the switch has no default label, a compiler
  // that checks enum switches can point out a new format without a case.
  return {};
}

}  // namespace engine::render
