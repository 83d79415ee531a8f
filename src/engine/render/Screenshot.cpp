/*
 * Reads the command line's screenshot request and writes the finished picture to disk as a PNG
 * file. Parse and WritePng are independent: one yields a path and an optional frame, the other
 * takes a path and an image.
 */
#include "engine/render/Screenshot.h"

#include <charconv>
#include <stdexcept>

#include "engine/CommandLine.h"
#include "engine/TextTools.h"
#include "engine/WholeFile.h"

namespace engine::render {
namespace {

bool EndsWithPng(const std::string& name) {
  // A bare ".png" has no name before the ending and is refused.
  if (name.size() <= 4) return false;
  return TextTools::EqualsIgnoringAsciiCase(std::string_view(name).substr(name.size() - 4), ".png");
}

}  // namespace

ScreenshotRequest ScreenshotRequest::Parse(const std::string& text) {
  ScreenshotRequest request;
  std::string name = text;
  if (auto at = text.rfind('@'); at != std::string::npos && !EndsWithPng(text)) {
    name = text.substr(0, at);
    std::string frame = text.substr(at + 1);
    int value = 0;
    auto [end, error] = std::from_chars(frame.data(), frame.data() + frame.size(), value);
    // from_chars stops at the first character that does not fit, so "3x" is caught by comparing
    // end; too large a number sets error.
    if (frame.empty() || error != std::errc() || end != frame.data() + frame.size() || value < 1)
      throw UsageError("--screenshot FILE.png@FRAME needs a frame number of 1 or more, not '" + frame + "'");
    request.frame = value;
  }
  if (!EndsWithPng(name)) throw UsageError("--screenshot needs a file name ending in .png, not '" + name + "'");
  request.path = name;
  return request;
}

void Screenshot::WritePng(const std::filesystem::path& path, const DecodedImage& image) {
  try {
    WholeFile::Write(path, ImageCodec::EncodePng(image));
  } catch (const std::exception& failure) {
    throw std::runtime_error("cannot write the screenshot " + path.string() + ": " + failure.what());
  }
}

}  // namespace engine::render
