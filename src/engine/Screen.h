#pragma once

namespace engine {

// Screen settings of the application: the size of the frame drawn (the
// window, or the offscreen picture when headless: qzclient run --screen WxH),
// for which the UI's canvases are laid out, and the sleep setting.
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
