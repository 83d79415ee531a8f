#pragma once

#include <array>
#include <filesystem>
#include <string_view>

namespace atlaspack {

class MiscHelper {
 public:
  static constexpr std::array<std::string_view, 4> AllowedImageExtensions = {"png", "jpg", "bmp", "gif"};

  // The smallest power of two >= k for k >= 1; 0 gives 0.
  static int FindNextPowerOfTwo(int k);
  // An existing file whose lower-cased name ends with an allowed extension;
  // a missing file is reported on the console.
  static bool IsImageFile(const std::filesystem::path& path);
};

}  // namespace atlaspack
