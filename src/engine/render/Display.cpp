/*
 * Reads the display options, then draws, shows and saves a run's frames. The constructor makes the
 * context, renderer and target together or, where pictures are optional, leaves all three empty,
 * and later methods test the context to tell which. AfterFrame counts the frame before it shows or
 * saves it, and Finish handles the screenshots left for the end. Drawing goes through DrawFrame,
 * which draws at most once per frame count, so the window and several screenshots share one
 * picture.
 */
#include "engine/render/Display.h"

#include <charconv>
#include <stdexcept>

#include "engine/Application.h"
#include "engine/CommandLine.h"
#include "engine/Debug.h"
#include "engine/ScreenCapture.h"
#include "engine/Screen.h"
#include "engine/SystemInfo.h"
#include "engine/render/HeadlessContext.h"
#include "engine/render/Renderer.h"
#include "engine/render/WindowContext.h"

namespace engine::render {
namespace {

constexpr int kMaxScreenSide = 16384;

// The number must fill the whole text: "720p", a leading space or a plus sign is refused, and a
// value too large for an int comes back as an error.
int ParsePositive(const std::string& text, int maximum, const std::string& what) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 1 || value > maximum)
    throw UsageError(what + " needs a whole number from 1 to " + std::to_string(maximum) + ", not '" + text + "'");
  return value;
}

}  // namespace

DisplayOptions DisplayOptions::Parse(const ArgParser& parser) {
  DisplayOptions options;
  if (auto screen = parser.Value("screen")) {
    // Splits at the first x, so "1280x720x2" leaves "720x2" as the height, which is then refused.
    auto x = screen->find('x');
    if (x == std::string::npos) throw UsageError("--screen needs WIDTHxHEIGHT, not '" + *screen + "'");
    options.width = ParsePositive(screen->substr(0, x), kMaxScreenSide, "--screen's width");
    options.height = ParsePositive(screen->substr(x + 1), kMaxScreenSide, "--screen's height");
  }
  options.window = parser.Has("window");
  if (auto fps = parser.Value("fps")) options.fps = ParsePositive(*fps, 1000, "--fps");
  for (const auto& text : parser.Values("screenshot")) options.screenshots.push_back(ScreenshotRequest::Parse(text));
  return options;
}

Display::Display(DisplayOptions options) : options_(std::move(options)), source_([] { return DrawList{}; }) {
  Screen::SetResolution(options_.width, options_.height);
  try {
    CreateContext();
  } catch (const RenderError& error) {
    // A failure may come after some of the parts exist, so all are dropped; the context goes last
    // because the others use it.
    renderer_.reset();
    target_.reset();
    context_.reset();
    if (options_.window || !options_.screenshots.empty()) throw;
    Debug::LogWarning(std::string("No graphics context, the run shows nothing: ") + error.what());
  }
}

Display::~Display() {
  // GL deletes objects in whichever context is current, so this one is made current before the
  // target and renderer go.
  if (context_) context_->MakeCurrent();
  target_.reset();
  renderer_.reset();
  context_.reset();
}

void Display::CreateContext() {
  if (options_.window)
    context_ = std::make_unique<WindowContext>("qzclient", options_.width, options_.height);
  else
    context_ = std::make_unique<HeadlessContext>();
  renderer_ = std::make_unique<Renderer>();
  target_ = std::make_unique<RenderTarget>(options_.width, options_.height);
  renderer_->caps().FillSystemInfo(SystemInfo::Current());
}

void Display::AfterFrame() {
  // Counting first makes the first frame number 1 and marks the picture of the frame before as
  // outdated.
  ++frames_;
  if (!context_) {
    WriteScriptScreenshots();
    return;
  }
  if (renderer_->textures().size() > 0) {
    // Destroyed textures give their GPU memory back now, not at the next frame drawn.
    context_->MakeCurrent();
    renderer_->textures().ReleaseUnused();
  }
  if (options_.window) {
    context_->PollEvents([this](const InputEvent& event) { ForwardInput(event); });
    DrawFrame();
    context_->Present(target_->framebuffer(), target_->width(), target_->height());
  }
  for (const auto& request : options_.screenshots) {
    // A request without a frame number never equals the count, so it is skipped here and left to
    // Finish.
    if (request.frame != frames_) continue;
    DrawFrame();
    Screenshot::WritePng(request.path, target_->ReadPixels());
  }
  WriteScriptScreenshots();
}

void Display::WriteScriptScreenshots() {
  const auto requests = ScreenCapture::TakeRequests();
  if (requests.empty()) return;
  if (!context_) {
    for (const auto& request : requests)
      Debug::LogError("Screenshot " + request.name + " not written: no graphics context");
    return;
  }
  DrawFrame();
  const DecodedImage picture = target_->ReadPixels();
  for (const auto& request : requests) {
    // One failed file is logged and the others are still tried, all from the same picture.
    try {
      ScreenCapture::Write(request, picture);
    } catch (const std::exception& error) {
      Debug::LogError("Screenshot " + request.name + " not written: " + error.what());
    }
  }
}

bool Display::WriteScreenshot(const std::filesystem::path& path) {
  if (!context_) return false;
  DrawFrame();
  Screenshot::WritePng(path, target_->ReadPixels());
  return true;
}

// Checks every numbered request before writing anything: frame 100 asked of a 60-frame run throws,
// and no last-frame screenshot is written. Requests here imply a context, since the constructor
// throws without one.
void Display::Finish() {
  for (const auto& request : options_.screenshots) {
    if (request.frame && *request.frame > frames_)
      throw std::runtime_error("screenshot " + request.path.string() + " of frame " + std::to_string(*request.frame) +
                               " was not taken: the run ended after " + std::to_string(frames_) + " frames");
  }
  for (const auto& request : options_.screenshots) {
    if (request.frame) continue;
    DrawFrame();
    Screenshot::WritePng(request.path, target_->ReadPixels());
  }
}

void Display::DrawFrame() {
  // Repeated calls within a frame keep the picture already in the target. drawnFrame_ starts at
  // -1, so a call before the first frame, at count 0, still draws.
  if (drawnFrame_ == frames_) return;
  context_->MakeCurrent();
  renderer_->Render(source_(), *target_);
  drawnFrame_ = frames_;
}

void Display::ForwardInput(const InputEvent& event) {
  // Quitting does not depend on a sink being set; the sink still gets the event afterwards.
  if (event.kind == InputEvent::Kind::Quit) Application::Quit();
  if (sink_) sink_(event);
}

}  // namespace engine::render
