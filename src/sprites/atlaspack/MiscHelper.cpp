#include "sprites/atlaspack/MiscHelper.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

namespace atlaspack {

int MiscHelper::FindNextPowerOfTwo(int k) {
  unsigned value = static_cast<unsigned>(k) - 1;
  for (unsigned shift = 1; shift < 32; shift <<= 1) value |= value >> shift;
  return static_cast<int>(value + 1);
}

bool MiscHelper::IsImageFile(const std::filesystem::path& path) {
  std::error_code error;
  if (!std::filesystem::exists(path, error)) {
    std::cout << "file does not exist " << path.string() << '\n';
    return false;
  }
  std::string name = path.filename().string();
  std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return std::any_of(AllowedImageExtensions.begin(), AllowedImageExtensions.end(),
                     [&](std::string_view extension) { return name.ends_with(extension); });
}

}  // namespace atlaspack
