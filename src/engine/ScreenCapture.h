#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ImageCodec.h"

namespace engine {

// Screenshots that scripts ask for while a frame is made. The display
// (engine::render::Display) takes the requests after the frame's updates,
// draws that frame and writes it once per request as a PNG file below the
// request's root folder (the persistent data folder for scripts). Without a
// display the requests wait unanswered. Main thread.
class ScreenCapture {
 public:
  struct Request {
    std::filesystem::path root;
    std::string name;  // relative to root, ends in ".png"
  };

  // At most this many requests wait; a request for a file already waiting
  // adds nothing.
  static constexpr std::size_t kMaxPending = 32;

  // Throws UnsafePathError for a name that would leave root, std::invalid_argument
  // for one that does not end in ".png", std::length_error when kMaxPending
  // requests wait already (no display takes them).
  static void CaptureScreenshot(const std::filesystem::path& root, std::string_view name);
  // The requests made since the last call, oldest first.
  static std::vector<Request> TakeRequests();
  // Writes the picture (RGBA32, rows from the top down) for a request: a
  // temporary file beside the destination, renamed into place; missing
  // folders below root are made, and no link is followed. Throws
  // SafeFileError or std::runtime_error naming the file.
  static void Write(const Request& request, const DecodedImage& picture);
};

}  // namespace engine
