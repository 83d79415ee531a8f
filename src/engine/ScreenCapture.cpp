/*
 * Keeps a static queue of screenshot requests, which CaptureScreenshot checks and fills and
 * TakeRequests empties. Write works on one request and a finished picture without touching the
 * queue.
 */
#include "engine/ScreenCapture.h"

#include <stdexcept>
#include <utility>

#include "engine/SafeFile.h"
#include "engine/SafePath.h"

namespace engine {
namespace {

std::vector<ScreenCapture::Request>& Pending() {
  static std::vector<ScreenCapture::Request> requests;
  return requests;
}

}  // namespace

void ScreenCapture::CaptureScreenshot(const std::filesystem::path& root, std::string_view name) {
  // Called only for its exception; the joined path is dropped because Write needs root and name
  // separately.
  SafePath::Join(root, name);
  if (!name.ends_with(".png"))
    throw std::invalid_argument("screenshot " + std::string(name) + ": the name must end in .png");
  auto& pending = Pending();
  // Tested before the limit, so repeating a waiting request succeeds even when 32 are queued.
  for (const Request& request : pending)
    if (request.root == root && request.name == name) return;  // the same file, written once
  if (pending.size() >= kMaxPending)
    throw std::length_error("screenshot " + std::string(name) + ": " + std::to_string(kMaxPending) +
                            " screenshots are already waiting for a display");
  pending.push_back({root, std::string(name)});
}

// Leaves an empty queue behind, so each request is handed out once.
std::vector<ScreenCapture::Request> ScreenCapture::TakeRequests() { return std::exchange(Pending(), {}); }

void ScreenCapture::Write(const Request& request, const DecodedImage& picture) {
  // Encoding comes first, so a failure there leaves no temporary file.
  const std::vector<std::uint8_t> png = ImageCodec::EncodePng(picture);
  SafeTemporaryFile file(request.root, request.name, SafeTemporaryFile::Folders::CreateOnCommit);
  file.Write(png);
  file.Commit();
}

}  // namespace engine
