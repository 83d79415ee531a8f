#include "sprites/atlaspack/ImagePacker.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "sprites/atlaspack/AnchorRectanglePacker.h"
#include "sprites/atlaspack/MiscHelper.h"

namespace atlaspack {

namespace {

constexpr std::string_view kFailCodeNames[] = {
    "Success",    "FailedParsingArguments", "ImageExporter",     "MapExporter",         "NoImages",       "ImageNameCollision",
    "FailedToLoadImage", "FailedToPackImage", "FailedToCreateImage", "FailedToSaveImage", "FailedToSaveMap"};

// The stored pixel value of each colour index; indices 0, 254 and 255 stay zero.
template <class Pixel, class Make>
std::array<Pixel, 256> PixelTable(const qz::ColorTable& table, Make make) {
  std::array<Pixel, 256> pixels{};
  for (int i = 1; i <= 253; ++i) {
    const auto& entry = static_cast<std::size_t>(i) < table.size() ? table[static_cast<std::size_t>(i)] : nullptr;
    const std::array<std::uint8_t, 3> rgb = entry ? entry->data : std::array<std::uint8_t, 3>{8, 8, 8};
    pixels[static_cast<std::size_t>(i)] = make(i, rgb);
  }
  return pixels;
}

std::array<std::uint8_t, 2> Rgb565(const std::array<std::uint8_t, 3>& rgb) {
  const auto [r, g, b] = rgb;
  const auto high = static_cast<std::uint8_t>((r & 0xF8) | (g >> 5));
  const auto low = static_cast<std::uint8_t>(((g >> 2) << 5) | (b >> 3));
  return {low, high};
}

// Copies every image's pixels, through the table, to its place; rows of the
// output go from the bottom up.
template <class Pixel>
void Blit(const std::vector<const qz::Bmp*>& images, const std::vector<int>& order,
          const std::map<int, Rectangle>& placement, const std::array<Pixel, 256>& table, int width, int height,
          std::uint8_t* output) {
  for (int index : order) {
    const qz::Bmp& image = *images[static_cast<std::size_t>(index)];
    const Rectangle& at = placement.at(index);
    for (int i = 0; i < image.dataHeight; ++i) {
      const std::uint8_t* in = image.data.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(image.dataWidth);
      Pixel* out = reinterpret_cast<Pixel*>(output) +
                   static_cast<std::size_t>(height - 1 - at.y - i) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(at.x);
      for (int j = 0; j < image.dataWidth; ++j) out[j] = table[in[j]];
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
  imageIndexes.resize(images.size());
  std::iota(imageIndexes.begin(), imageIndexes.end(), 0);
  padding = imagePadding;
  outputWidth = maximumWidth;
  outputHeight = maximumHeight;
  requirePow2 = requirePowerOfTwo;
  requireSquare = requireSquareImage;
  outputAtlas.reset();
  imagePlacement.clear();

  std::stable_sort(imageIndexes.begin(), imageIndexes.end(), [&](int a, int b) {
    const qz::Bmp& p = *images[static_cast<std::size_t>(a)];
    const qz::Bmp& q = *images[static_cast<std::size_t>(b)];
    if (p.dataWidth != q.dataWidth) return p.dataWidth > q.dataWidth;
    if (p.dataHeight != q.dataHeight) return p.dataHeight > q.dataHeight;
    return a < b;
  });

  if (!PackImageRectangles(images)) return FailCode::FailedToPackImage;
  outputAtlas = CreateOutputImage(images, colorTable, format);
  if (!outputAtlas) return FailCode::FailedToSaveImage;
  imagePlacement.clear();
  return FailCode::Success;
}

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
  std::map<int, Rectangle> testImagePlacement;

  while (true) {
    testImagePlacement.clear();
    if (!TestPackingImages(images, testWidth, testHeight, testImagePlacement)) {
      if (!everPlaced) return false;
      if (shrinkVertical) return true;
      shrinkVertical = true;
      testWidth += smallestWidth + padding + padding;
      testHeight += smallestHeight + padding + padding;
      continue;
    }
    everPlaced = true;
    imagePlacement = testImagePlacement;

    testWidth = 0;
    testHeight = 0;
    for (const auto& [index, rectangle] : imagePlacement) {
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
                                    std::map<int, Rectangle>& testImagePlacement) const {
  AnchorRectanglePacker packer(testWidth, testHeight);
  for (int index : imageIndexes) {
    const qz::Bmp& image = *images[static_cast<std::size_t>(index)];
    Point origin;
    if (!packer.TryPack(image.dataWidth + padding, image.dataHeight + padding, origin)) return false;
    testImagePlacement[index] = Rectangle(origin.x, origin.y, image.dataWidth + padding, image.dataHeight + padding);
  }
  return true;
}

std::optional<ImagePacker::AtlasInfo> ImagePacker::CreateOutputImage(const std::vector<const qz::Bmp*>& images,
                                                                     const qz::ColorTable& colorTable, int format) const {
  try {
    AtlasInfo atlas;
    atlas.width = outputWidth;
    atlas.height = outputHeight;
    const std::size_t pixels = static_cast<std::size_t>(outputWidth) * static_cast<std::size_t>(outputHeight);
    if (format == 32 || format == 33) {
      atlas.rawData.assign(pixels, 0);
      const auto table = PixelTable<std::uint8_t>(colorTable, [](int i, const auto&) { return static_cast<std::uint8_t>(i); });
      Blit(images, imageIndexes, imagePlacement, table, outputWidth, outputHeight, atlas.rawData.data());
    } else if (format == 7) {
      atlas.rawData.assign(pixels * 2, 0);
      const auto table = PixelTable<std::array<std::uint8_t, 2>>(colorTable, [](int, const auto& rgb) { return Rgb565(rgb); });
      Blit(images, imageIndexes, imagePlacement, table, outputWidth, outputHeight, atlas.rawData.data());
    } else {
      atlas.rawData.assign(pixels * 4, 0);
      const auto table = PixelTable<std::array<std::uint8_t, 4>>(colorTable, [](int, const auto& rgb) {
        return std::array<std::uint8_t, 4>{rgb[0], rgb[1], rgb[2], 255};
      });
      Blit(images, imageIndexes, imagePlacement, table, outputWidth, outputHeight, atlas.rawData.data());
    }
    atlas.rects.resize(images.size());
    const auto W = static_cast<float>(outputWidth);
    const auto H = static_cast<float>(outputHeight);
    for (const auto& [index, at] : imagePlacement) {
      const qz::Bmp& image = *images[static_cast<std::size_t>(index)];
      atlas.rects[static_cast<std::size_t>(index)] = {static_cast<float>(at.x) / W,
                                                      static_cast<float>(outputHeight - at.y - image.dataHeight) / H,
                                                      static_cast<float>(image.dataWidth) / W,
                                                      static_cast<float>(image.dataHeight) / H};
    }
    return atlas;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace atlaspack
