/*
 * Turns a set of indexed images into one atlas in two stages that share the object's public
 * fields. PackImageRectangles takes imageIndexes, padding and the output size as its upper bound,
 * then leaves the size it settled on in outputWidth and outputHeight and the positions in
 * imagePlacement. CreateOutputImage reads those to convert the pixels and to express each image's
 * rectangle as fractions of the atlas. PackImage sets the fields, runs both in that order and
 * clears the placements after success, so the pixel stage cannot be repeated without a new size
 * search.
 */
#include "sprites/atlaspack/ImagePacker.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <numeric>
#include <utility>

#include "sprites/atlaspack/AnchorRectanglePacker.h"
#include "sprites/atlaspack/MiscHelper.h"

namespace atlaspack {

namespace {

// Indexed by the FailCode value, so the order must follow the enum.
constexpr std::string_view kFailCodeNames[] = {
    "Success",    "FailedParsingArguments", "ImageExporter",     "MapExporter",         "NoImages",       "ImageNameCollision",
    "FailedToLoadImage", "FailedToPackImage", "FailedToCreateImage", "FailedToSaveImage", "FailedToSaveMap"};

// The stored pixel of each colour index, as the bytes it puts in the atlas;
// indices 0, 254 and 255 stay zero.
template <class Pixel, class Make>
std::array<Pixel, 256> PixelTable(const qz::ColorTable& table, Make make) {
  std::array<Pixel, 256> pixels{};
  for (int i = 1; i <= 253; ++i) {
    // An index past the end of the table and a null entry both get the grey 8, 8, 8.
    const auto& entry = static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)] : nullptr;
    const std::array<std::uint8_t, 3> rgb = entry ? entry->data : std::array<std::uint8_t, 3>{8, 8, 8};
    pixels[static_cast<std::size_t>(i)] = make(i, rgb);
  }
  return pixels;
}

// RGB565, low byte first.
std::uint16_t Rgb565(const std::array<std::uint8_t, 3>& rgb) {
  const auto [r, g, b] = rgb;
  const auto high = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
  // The cast keeps only the low three of green's six bits, the upper three being in high: 8, 8, 8
  // gives high 0x08 and low 0x41.
  const auto low = static_cast<std::uint8_t>(((g >> 2) << 5) | (b >> 3));
  return std::bit_cast<std::uint16_t>(std::array<std::uint8_t, 2>{low, high});
}

// The pixels of in[0 .. k] as the eight bytes they make on a little-endian machine.
template <class Pixel, std::size_t... k>
std::uint64_t PixelWord(const std::uint8_t* in, const std::array<Pixel, 256>& table, std::index_sequence<k...>) {
  // Pixel k is shifted up by k pixel sizes, so pixel 0 takes the lowest bytes, which come first in
  // little-endian memory; with 16-bit pixels, k = 1 is shifted by 16.
  return ((static_cast<std::uint64_t>(table[in[k]]) << (8 * sizeof(Pixel) * k)) | ...);
}

// One row of colour indices through the table; on little-endian machines
// eight bytes of pixels are put together and stored at once.
template <class Pixel>
void ConvertRow(const std::uint8_t* in, std::uint8_t* out, int width, const std::array<Pixel, 256>& table) {
  int j = 0;
  if constexpr (std::endian::native == std::endian::little) {
    constexpr std::size_t kPerWord = sizeof(std::uint64_t) / sizeof(Pixel);
    // A 10-pixel row of 16-bit pixels takes two words of four, and the loop below stores the last
    // two singly. The copy goes through memcpy because out need not be aligned to eight bytes.
    for (; j + static_cast<int>(kPerWord) <= width; j += static_cast<int>(kPerWord)) {
      const std::uint64_t word = PixelWord(in + j, table, std::make_index_sequence<kPerWord>());
      std::memcpy(out + static_cast<std::size_t>(j) * sizeof(Pixel), &word, sizeof word);
    }
  }
  for (; j < width; ++j) std::memcpy(out + static_cast<std::size_t>(j) * sizeof(Pixel), &table[in[j]], sizeof(Pixel));
}

// Copies every image's pixels, through the table, to its place; rows of the
// output go from the bottom up.
template <class Pixel>
void Blit(const std::vector<const qz::Bmp*>& images, const std::vector<int>& order,
          const std::vector<Rectangle>& placement, const std::array<Pixel, 256>& table, int width, int height,
          std::uint8_t* output) {
  for (int index : order) {
    const qz::Bmp& image = *images[static_cast<std::size_t>(index)];
    const Rectangle& at = placement[static_cast<std::size_t>(index)];
    for (int i = 0; i < image.dataHeight; ++i) {
      const std::uint8_t* in = image.data.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(image.dataWidth);
      // In an atlas 64 high, row 2 of an image at y 10 goes to output row 64 - 1 - 10 - 2 = 51.
      std::uint8_t* out = output + (static_cast<std::size_t>(height - 1 - at.y - i) * static_cast<std::size_t>(width) +
                                    static_cast<std::size_t>(at.x)) * sizeof(Pixel);
      ConvertRow(in, out, image.dataWidth, table);
    }
  }
}

}  // namespace

std::string_view FailCodeName(FailCode code) {
  const auto value = static_cast<std::size_t>(code);
  return value < std::size(kFailCodeNames) ? kFailCodeNames[value] : std::string_view{};
}

FailCode ImagePacker::PackImage(const std::vector<const qz::Bmp*>& images, const qz::ColorTable& colorTable,
                                bool requirePowerOfTwo, bool requireSquareImage, int maximumWidth, int maximumHeight,
                                int imagePadding, int format, std::optional<AtlasInfo>& outputAtlas) {
  // The size search and the pixel stage read these fields, so they are set before either runs; a
  // caller of the two halves fills them itself.
  imageIndexes.resize(images.size());
  std::iota(imageIndexes.begin(), imageIndexes.end(), 0);
  padding = imagePadding;
  outputWidth = maximumWidth;
  outputHeight = maximumHeight;
  requirePow2 = requirePowerOfTwo;
  requireSquare = requireSquareImage;
  // The output is replaced; the pixel memory of an earlier one is filled again.
  std::vector<std::uint8_t> storage = outputAtlas ? std::move(outputAtlas->rawData) : std::vector<std::uint8_t>{};
  // Emptied before the first failure return, so a failed call leaves no old atlas behind.
  outputAtlas.reset();
  imagePlacement.clear();

  // Widest first, then highest, then by input order. Only the indexes are sorted, so placements
  // and rects still follow the input.
  std::stable_sort(imageIndexes.begin(), imageIndexes.end(), [&](int a, int b) {
    const qz::Bmp& p = *images[static_cast<std::size_t>(a)];
    const qz::Bmp& q = *images[static_cast<std::size_t>(b)];
    if (p.dataWidth != q.dataWidth) return p.dataWidth > q.dataWidth;
    if (p.dataHeight != q.dataHeight) return p.dataHeight > q.dataHeight;
    return a < b;
  });

  if (!PackImageRectangles(images)) return FailCode::FailedToPackImage;
  outputAtlas = CreateOutputImage(images, colorTable, format, std::move(storage));
  if (!outputAtlas) return FailCode::FailedToSaveImage;
  imagePlacement.clear();
  return FailCode::Success;
}

// Shrinks the area until it gains nothing more. At first both sides are cut by the smallest image,
// and once that fails or brings no new size, only the height is. The size and placements kept are
// those of the last attempt that succeeded. For example, one 30 x 20 image with padding 2 and
// power-of-two sides in 64 x 64 gives 32 x 32; 2 x 12 then fails, and 36 x 36 gives 32 x 32 again,
// which ends the search.
bool ImagePacker::PackImageRectangles(const std::vector<const qz::Bmp*>& images) {
  if (images.empty()) return false;
  int smallestWidth = images.front()->dataWidth;
  int smallestHeight = images.front()->dataHeight;
  for (const qz::Bmp* image : images) {
    smallestWidth = std::min(smallestWidth, image->dataWidth);
    smallestHeight = std::min(smallestHeight, image->dataHeight);
  }
  int testWidth = outputWidth;
  int testHeight = outputHeight;
  bool shrinkVertical = false;
  bool everPlaced = false;
  std::vector<Rectangle> testImagePlacement(images.size());

  while (true) {
    // A failed test leaves testImagePlacement partly overwritten, which is why the last full
    // result is kept apart in imagePlacement.
    if (!TestPackingImages(images, testWidth, testHeight, testImagePlacement)) {
      if (!everPlaced) return false;
      if (shrinkVertical) return true;
      shrinkVertical = true;
      // Takes back the last cut, with room for padding, so that the height can be shrunk alone
      // from here.
      testWidth += smallestWidth + padding + padding;
      testHeight += smallestHeight + padding + padding;
      continue;
    }
    everPlaced = true;
    imagePlacement = testImagePlacement;

    testWidth = 0;
    testHeight = 0;
    for (const Rectangle& rectangle : imagePlacement) {
      testWidth = std::max(testWidth, rectangle.right());
      testHeight = std::max(testHeight, rectangle.bottom());
    }
    testHeight -= padding;
    if (!shrinkVertical) testWidth -= padding;
    if (requirePow2) {
      testWidth = MiscHelper::FindNextPowerOfTwo(testWidth);
      testHeight = MiscHelper::FindNextPowerOfTwo(testHeight);
    }
    if (requireSquare) testWidth = testHeight = std::max(testWidth, testHeight);

    // No gain, as when the rounding returns the size already held, so the search moves on to the
    // height or ends.
    if (testWidth == outputWidth && testHeight == outputHeight) {
      if (shrinkVertical) return true;
      shrinkVertical = true;
    } else {
      outputWidth = testWidth;
      outputHeight = testHeight;
      if (!shrinkVertical) testWidth -= smallestWidth;
    }
    testHeight -= smallestHeight;
  }
}

bool ImagePacker::TestPackingImages(const std::vector<const qz::Bmp*>& images, int testWidth, int testHeight,
                                    std::vector<Rectangle>& testImagePlacement) const {
  AnchorRectanglePacker packer(testWidth, testHeight);
  for (int index : imageIndexes) {
    const qz::Bmp& image = *images[static_cast<std::size_t>(index)];
    Point origin;
    if (!packer.TryPack(image.dataWidth + padding, image.dataHeight + padding, origin)) return false;
    // The stored size includes the padding; the pixel stage takes the image's own size from the
    // Bmp instead.
    testImagePlacement[static_cast<std::size_t>(index)] = Rectangle(origin.x, origin.y, image.dataWidth + padding, image.dataHeight + padding);
  }
  return true;
}

std::optional<ImagePacker::AtlasInfo> ImagePacker::CreateOutputImage(const std::vector<const qz::Bmp*>& images,
                                                                     const qz::ColorTable& colorTable, int format) const {
  return CreateOutputImage(images, colorTable, format, {});
}

std::optional<ImagePacker::AtlasInfo> ImagePacker::CreateOutputImage(const std::vector<const qz::Bmp*>& images,
                                                                     const qz::ColorTable& colorTable, int format,
                                                                     std::vector<std::uint8_t> storage) const {
  // An image without a placement has no place in the atlas.
  if (std::any_of(imageIndexes.begin(), imageIndexes.end(),
                  [&](int index) { return index < 0 || static_cast<std::size_t>(index) >= imagePlacement.size(); }))
    return std::nullopt;
  try {
    AtlasInfo atlas;
    atlas.width = outputWidth;
    atlas.height = outputHeight;
    atlas.rawData = std::move(storage);
    const std::size_t pixels = static_cast<std::size_t>(outputWidth) * static_cast<std::size_t>(outputHeight);
    auto fill = [&](const auto& table) {
      // assign also clears reused memory, so padding and gaps are zero rather than old pixels.
      atlas.rawData.assign(pixels * sizeof(table[0]), 0);
      Blit(images, imageIndexes, imagePlacement, table, outputWidth, outputHeight, atlas.rawData.data());
    };
    // Formats 32 and 33 write the index itself, yet 254 and 255 come out as 0, since PixelTable
    // leaves them out.
    if (format == 32 || format == 33)
      fill(PixelTable<std::uint8_t>(colorTable, [](int i, const auto&) { return static_cast<std::uint8_t>(i); }));
    else if (format == 7)
      fill(PixelTable<std::uint16_t>(colorTable, [](int, const auto& rgb) { return Rgb565(rgb); }));
    else
      fill(PixelTable<std::uint32_t>(colorTable, [](int, const auto& rgb) {
        return std::bit_cast<std::uint32_t>(std::array<std::uint8_t, 4>{rgb[0], rgb[1], rgb[2], 255});
      }));
    atlas.rects.resize(images.size());
    const auto W = static_cast<float>(outputWidth);
    const auto H = static_cast<float>(outputHeight);
    for (std::size_t index = 0; index < imagePlacement.size() && index < images.size(); ++index) {
      const Rectangle& at = imagePlacement[index];
      const qz::Bmp& image = *images[index];
      // y is measured from the bottom, to match the row order: a 30 x 20 image at (0, 0) in a 32 x
      // 32 atlas gets 0, 0.375, 0.9375, 0.625.
      atlas.rects[index] = {static_cast<float>(at.x) / W, static_cast<float>(outputHeight - at.y - image.dataHeight) / H,
                            static_cast<float>(image.dataWidth) / W, static_cast<float>(image.dataHeight) / H};
    }
    return atlas;
  } catch (const std::exception&) {
    // A failed allocation, for one, ends here as an empty result, which PackImage reports as
    // FailedToSaveImage.
    return std::nullopt;
  }
}

}  // namespace atlaspack
