#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/render/DrawList.h"
#include "engine/render/InputEvent.h"
#include "engine/render/Screenshot.h"

namespace engine {
class ArgParser;
}

namespace engine::render {

class RenderContext;
class RenderTarget;
class Renderer;

// How a run shows its frames: --screen WxH, --window, --fps N and the
// repeatable --screenshot FILE.png[@FRAME].
struct DisplayOptions {
  int width = 1280;
  int height = 720;
  bool window = false;
  int fps = 30;
  std::vector<ScreenshotRequest> screenshots;

  // Reads the values of "screen" and "fps", the flag "window" and the
  // repeated "screenshot"; throws UsageError for a malformed value.
  static DisplayOptions Parse(const ArgParser& parser);
};

// The frame's picture for a run: a headless OpenGL ES context (EGL,
// surfaceless) or an SDL2 window, a renderer and its offscreen target. The
// frame's DrawList comes from a source (by default an empty list: the clear
// colour only). In a window every frame is drawn and shown and the window's
// input goes to the input sink; headless, only the frames a screenshot asks
// for are drawn. After every frame the GL textures of destroyed engine
// textures are released. Sets Screen's resolution and fills SystemInfo's
// graphics figures from the context. Main thread.
class Display {
 public:
  using DrawListSource = std::function<DrawList()>;

  // Throws RenderError when a window or a screenshot was asked for and no
  // context can be made; otherwise a missing context is logged as a warning
  // and the run goes on without pictures.
  explicit Display(DisplayOptions options);
  ~Display();
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  void set_drawListSource(DrawListSource source) { source_ = std::move(source); }
  void set_inputSink(InputSink sink) { sink_ = std::move(sink); }

  // Once after every frame of the loop; also writes the screenshots that
  // scripts asked for during the frame (engine::ScreenCapture).
  void AfterFrame();
  // Draws the current state now and writes it to path as a PNG file; false
  // when there is no context to draw with.
  bool WriteScreenshot(const std::filesystem::path& path);
  // Once at the end of the run: writes the last-frame screenshots. Throws
  // std::runtime_error when a screenshot's frame was never reached.
  void Finish();

  bool hasContext() const { return context_ != nullptr; }
  int frames() const { return frames_; }
  Renderer* renderer() { return renderer_.get(); }

 private:
  void CreateContext();
  void DrawFrame();
  void WriteScriptScreenshots();
  void ForwardInput(const InputEvent& event);

  DisplayOptions options_;
  DrawListSource source_;
  InputSink sink_;
  std::unique_ptr<RenderContext> context_;
  std::unique_ptr<Renderer> renderer_;
  std::unique_ptr<RenderTarget> target_;
  int frames_ = 0;
  int drawnFrame_ = -1;
};

}  // namespace engine::render
