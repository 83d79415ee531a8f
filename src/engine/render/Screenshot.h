#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "engine/ImageCodec.h"

namespace engine::render {

// A screenshot asked for on the command line: "FILE.png" (the last frame) or
// "FILE.png@FRAME" (after that frame, counted from 1).
struct ScreenshotRequest {
  std::filesystem::path path;
  std::optional<int> frame;

  // Throws UsageError for a name that does not end in ".png" or a frame that
  // is not a whole number of 1 or more.
  static ScreenshotRequest Parse(const std::string& text);
};

class Screenshot {
 public:
  // Writes the picture (RGBA32, rows from the top down) as a PNG file;
  // throws std::runtime_error naming the file when it cannot.
  static void WritePng(const std::filesystem::path& path, const DecodedImage& image);
};

}  // namespace engine::render
