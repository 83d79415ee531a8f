#pragma once

#include <filesystem>

// What the start scene's template cannot say by itself: the pictures its
// widgets show. The logo raw image of the loading screen gets the built-in
// "Logo.png" (the resource manager clears it again when the logo time is up).
class StartSceneLook {
 public:
  static constexpr const char* kLogoFile = "Logo.png";
  static constexpr const char* kLogoPath = "UILoading/Image_LogoBG/RawImage_Logo";

  // Call once the start scene is loaded. A missing scene object or picture is
  // logged as an error and the screen goes on without the logo.
  static void Apply(const std::filesystem::path& builtinFolder);
};
