#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace qz {

// The MD5 text used across the host: 32 upper-case hexadecimal digits.
class ExtensionUtil {
 public:
  static std::string MD5(std::span<const std::uint8_t> bytes);
  static std::string MD5(std::string_view text);
  // The same digest of a file's bytes, read in large pieces; throws
  // std::runtime_error naming the path when the file cannot be read.
  static std::string MD5File(const std::filesystem::path& path);
};

}  // namespace qz
