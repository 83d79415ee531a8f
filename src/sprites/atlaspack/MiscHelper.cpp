/*
 * Small helpers that round atlas sizes up to powers of two and pick out image files by name.
 */
#include "sprites/atlaspack/MiscHelper.h"

#include <algorithm>
#include <cctype>
#include <iostream>
#include <string>

#include "engine/TextTools.h"

namespace atlaspack {

int MiscHelper::FindNextPowerOfTwo(int k) {
  // Subtracting 1 first keeps exact powers: 20 becomes 19, is filled to 31 and gives 32, while 32
  // becomes 31 and gives 32 again.
  unsigned value = static_cast<unsigned>(k) - 1;
  for (unsigned shift = 1; shift < 32; shift <<= 1) value |= value >> shift;
  return static_cast<int>(value + 1);
}

bool MiscHelper::IsImageFile(const std::filesystem::path& path) {
  std::error_code error;
  // With the error_code overload a failed lookup counts as a missing file instead of throwing.
  if (!std::filesystem::exists(path, error)) {
    std::cout << "file does not exist " << path.string() << '\n';
    return false;
  }
  const std::string name = engine::TextTools::LowerAscii(path.filename().string());
  return std::any_of(AllowedImageExtensions.begin(), AllowedImageExtensions.end(),
                     [&](std::string_view extension) { return name.ends_with(extension); });
}

}  // namespace atlaspack
