#pragma once

namespace engine {

// Screen settings of the application. This host has no display of its own:
// the size is the one the client was started with (qzclient run --screen WxH)
// or the window's, and the UI's canvases are laid out for it.
class Screen {
 public:
  static constexpr int NeverSleep = -1;
  static int sleepTimeout() { return sleepTimeout_; }
  static void set_sleepTimeout(int timeout) { sleepTimeout_ = timeout; }

  static int width() { return width_; }
  static int height() { return height_; }
  // Sizes below 1 are refused (the call is ignored).
  static void SetResolution(int width, int height) {
    if (width < 1 || height < 1) return;
    width_ = width;
    height_ = height;
  }

 private:
  static inline int sleepTimeout_ = -2;  // the system's setting
  static inline int width_ = 1280;
  static inline int height_ = 720;
};

}  // namespace engine
