#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/Math.h"
#include "sprites/Bmp.h"
#include "sprites/VKColor.h"
#include "sprites/atlaspack/RectanglePacker.h"

namespace atlaspack {

enum class FailCode : int {
  Success = 0,
  FailedParsingArguments = 1,
  ImageExporter = 2,
  MapExporter = 3,
  NoImages = 4,
  ImageNameCollision = 5,
  FailedToLoadImage = 6,
  FailedToPackImage = 7,
  FailedToCreateImage = 8,
  FailedToSaveImage = 9,
  FailedToSaveMap = 10,
};

std::string_view FailCodeName(FailCode code);

// Packs JMP frames into one atlas: searches the smallest size that holds
// them all, places them with the anchor packer and turns their colour
// indices into pixels (rows from the bottom) through a colour table.
class ImagePacker {
 public:
  struct AtlasInfo {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rawData;
    std::vector<engine::Rect> rects;  // one per input image, in input order
  };

  // format: an engine texture-format code (32 and 33 keep the indices, 7 is
  // RGB565 little-endian, anything else RGBA32). An atlas already in
  // outputAtlas is replaced, its pixel memory reused for the new one.
  FailCode PackImage(const std::vector<const qz::Bmp*>& images, const qz::ColorTable& colorTable, bool requirePowerOfTwo,
                     bool requireSquareImage, int maximumWidth, int maximumHeight, int imagePadding, int format,
                     std::optional<AtlasInfo>& outputAtlas);

  // The two halves of PackImage, for callers that time them apart: the
  // size search (false when the images do not fit) and the pixels.
  bool PackImageRectangles(const std::vector<const qz::Bmp*>& images);
  std::optional<AtlasInfo> CreateOutputImage(const std::vector<const qz::Bmp*>& images, const qz::ColorTable& colorTable,
                                             int format) const;

  bool requirePow2 = false;
  bool requireSquare = false;
  int padding = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  std::vector<int> imageIndexes;
  std::vector<Rectangle> imagePlacement;  // by image index; empty when none is placed

 private:
  // The pixels go into storage (its memory reused when large enough).
  std::optional<AtlasInfo> CreateOutputImage(const std::vector<const qz::Bmp*>& images, const qz::ColorTable& colorTable,
                                             int format, std::vector<std::uint8_t> storage) const;
  bool TestPackingImages(const std::vector<const qz::Bmp*>& images, int testWidth, int testHeight,
                         std::vector<Rectangle>& testImagePlacement) const;
};

}  // namespace atlaspack
