/*
 * Decodes PNG and JPEG pictures from memory into tightly packed 8-bit pixels and encodes such
 * pixels as PNG. Decode looks at the leading bytes to pick a decoder; PNG always yields RGBA32 and
 * JPEG RGB24. Both check the size in the picture's header before allocating pixels, and failures
 * surface as ImageError. libjpeg reports errors by a long jump, so its calls sit in a helper that
 * hands back a result for DecodeJpeg to turn into an exception.
 */
#include "engine/ImageCodec.h"

#include <png.h>
// jpeglib.h needs FILE and size_t declared first.
#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>

#include <cstring>

namespace engine {
namespace {

// The product is formed in 64 bits: 70000 x 70000 is 4900000000, which would wrap to 605032704 in
// 32 bits and look much smaller.
void CheckDimensions(std::uint32_t width, std::uint32_t height, const char* kind) {
  if (width == 0 || height == 0 || width > ImageCodec::kMaxDimension || height > ImageCodec::kMaxDimension ||
      static_cast<std::uint64_t>(width) * height > ImageCodec::kMaxPixels) {
    throw ImageError(std::string(kind) + " picture of " + std::to_string(width) + " x " + std::to_string(height) +
                     " pixels is empty or too large (at most " + std::to_string(ImageCodec::kMaxDimension) +
                     " per side and " + std::to_string(ImageCodec::kMaxPixels) + " pixels)");
  }
}

struct JpegFailure {
  // Must stay the first member: libjpeg knows only this part, and the callbacks cast its address
  // back to the whole struct.
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

// libjpeg requires that this does not return. The text is formatted before the jump, while the
// decoder's state still exists.
void OnJpegError(j_common_ptr info) {
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  (*info->err->format_message)(info, failure->message);
  std::longjmp(failure->jump, 1);
}

// Called by libjpeg as it works. A small progressive file can hold a great many scans, each
// costing a pass over the whole picture, so decoding stops at the first scan beyond the limit.
void OnJpegProgress(j_common_ptr info) {
  if (reinterpret_cast<j_decompress_ptr>(info)->input_scan_number <= ImageCodec::kMaxJpegScans) return;
  auto* failure = reinterpret_cast<JpegFailure*>(info->err);
  std::snprintf(failure->message, sizeof failure->message, "more than %d scans", ImageCodec::kMaxJpegScans);
  std::longjmp(failure->jump, 1);
}

// Replaces libjpeg's default, which prints warnings to stderr.
void IgnoreJpegMessage(j_common_ptr) {}

// Only trivially destructible locals live here, because of the long jump.
// Returns false with failure->message set when libjpeg gives up.
bool DecodeJpegInto(const std::uint8_t* data, std::size_t size, DecodedImage* image, JpegFailure* failure,
                    const char** sizeError) {
  jpeg_decompress_struct info;
  info.err = jpeg_std_error(&failure->manager);
  failure->manager.error_exit = OnJpegError;
  failure->manager.output_message = IgnoreJpegMessage;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = OnJpegProgress;
  // Returns 0 when first called and 1 after a jump from either callback; it must be set before any
  // libjpeg call that can fail.
  if (setjmp(failure->jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  // Has to follow the create call, which zeroes the struct apart from its error manager.
  info.progress = &progress;
  jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
  jpeg_read_header(&info, TRUE);
  if (info.image_width == 0 || info.image_height == 0 || info.image_width > ImageCodec::kMaxDimension ||
      info.image_height > ImageCodec::kMaxDimension ||
      static_cast<std::uint64_t>(info.image_width) * info.image_height > ImageCodec::kMaxPixels) {
    *sizeError = "bad size";
    // The size goes back to the caller, whose CheckDimensions builds the message and throws. That
    // keeps strings and exceptions out of the function that is jumped into.
    image->width = static_cast<int>(info.image_width);
    image->height = static_cast<int>(info.image_height);
    jpeg_destroy_decompress(&info);
    return true;
  }
  // Makes libjpeg convert grayscale and YCbCr to three bytes per pixel, which the stride below
  // relies on.
  info.out_color_space = JCS_RGB;
  jpeg_start_decompress(&info);
  image->width = static_cast<int>(info.output_width);
  image->height = static_cast<int>(info.output_height);
  // Rows have no padding: at a width of 5 the stride is 15, 4 rows take 60 bytes, and row 2 starts
  // at byte 30.
  std::size_t stride = static_cast<std::size_t>(info.output_width) * 3;
  image->pixels.resize(stride * info.output_height);
  while (info.output_scanline < info.output_height) {
    JSAMPROW row = image->pixels.data() + stride * info.output_scanline;
    // Advances output_scanline itself, which moves the row pointer and ends the loop.
    jpeg_read_scanlines(&info, &row, 1);
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

}  // namespace

bool ImageCodec::IsPng(std::span<const std::uint8_t> bytes) {
  static const std::uint8_t kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  return bytes.size() >= sizeof kSignature && std::memcmp(bytes.data(), kSignature, sizeof kSignature) == 0;
}

bool ImageCodec::IsJpeg(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8 && bytes[2] == 0xFF;
}

// Goes by content alone; no file name or declared type is involved.
DecodedImage ImageCodec::Decode(std::span<const std::uint8_t> bytes) {
  if (IsPng(bytes)) return DecodePng(bytes);
  if (IsJpeg(bytes)) return DecodeJpeg(bytes);
  throw ImageError("picture of " + std::to_string(bytes.size()) + " bytes is neither PNG nor JPEG");
}

DecodedImage ImageCodec::DecodePng(std::span<const std::uint8_t> bytes) {
  png_image png{};
  // libpng refuses the struct unless the version is filled in.
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) {
    std::string message = png.message;
    png_image_free(&png);
    throw ImageError("PNG: " + message);
  }
  try {
    // Checked between reading the header and allocating pixels. On failure libpng's read state is
    // freed before the exception goes on.
    CheckDimensions(png.width, png.height, "PNG");
  } catch (...) {
    png_image_free(&png);
    throw;
  }
  // Must be set before PNG_IMAGE_SIZE, which computes from it: 10 x 2 pixels at 4 bytes give 80.
  // Palette, gray and RGB files are converted, and those without alpha become opaque.
  png.format = PNG_FORMAT_RGBA;
  DecodedImage image;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.format = TextureFormat::RGBA32;
  image.pixels.resize(PNG_IMAGE_SIZE(png));
  // A row stride of 0 means packed rows. No background is needed because alpha is kept.
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    std::string message = png.message;
    png_image_free(&png);
    throw ImageError("PNG: " + message);
  }
  return image;
}

DecodedImage ImageCodec::DecodeJpeg(std::span<const std::uint8_t> bytes) {
  DecodedImage image;
  image.format = TextureFormat::RGB24;
  // Lives in this frame, so the message is still there after the long jump, and image is destroyed
  // normally when the throw below leaves.
  JpegFailure failure{};
  const char* sizeError = nullptr;
  if (!DecodeJpegInto(bytes.data(), bytes.size(), &image, &failure, &sizeError)) {
    throw ImageError(std::string("JPEG: ") + failure.message);
  }
  // Repeats the test that set sizeError, on the same numbers, and therefore throws.
  if (sizeError) CheckDimensions(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), "JPEG");
  return image;
}

std::vector<std::uint8_t> ImageCodec::EncodePng(const DecodedImage& image) {
  if (image.format != TextureFormat::RGBA32 && image.format != TextureFormat::RGB24) {
    throw ImageError("PNG: cannot encode pixels of format " + std::string(TextureFormats::Name(image.format)));
  }
  CheckDimensions(static_cast<std::uint32_t>(image.width), static_cast<std::uint32_t>(image.height), "PNG");
  std::size_t channels = image.format == TextureFormat::RGBA32 ? 4 : 3;
  // libpng is not told the buffer's length and would read past a short one. A 3 x 2 RGB24 picture
  // must have exactly 18 bytes.
  if (image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height) * channels) {
    throw ImageError("PNG: pixel buffer does not match " + std::to_string(image.width) + " x " +
                     std::to_string(image.height));
  }
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = channels == 4 ? PNG_FORMAT_RGBA : PNG_FORMAT_RGB;
  png_alloc_size_t size = 0;
  // With a null target libpng only works out the size of the file; the second call writes it.
  if (!png_image_write_to_memory(&png, nullptr, &size, 0, image.pixels.data(), 0, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.message);
  }
  std::vector<std::uint8_t> file(size);
  if (!png_image_write_to_memory(&png, file.data(), &size, 0, image.pixels.data(), 0, nullptr)) {
    throw ImageError(std::string("PNG: ") + png.message);
  }
  // The second call sets size to the bytes actually written.
  file.resize(size);
  return file;
}

}  // namespace engine
