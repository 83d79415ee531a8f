#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace engine {

// Checksums of bytes and files: MD5 (RFC 1321) and CRC-32 (zlib/ZIP).
class Hash {
 public:
  using Md5Digest = std::array<std::uint8_t, 16>;

  static Md5Digest MD5(std::span<const std::uint8_t> bytes);
  static Md5Digest MD5(std::string_view text);
  // Streams the file in large reads; throws std::runtime_error naming the path.
  static Md5Digest MD5File(const std::filesystem::path& path);

  static std::uint32_t CRC32(std::span<const std::uint8_t> bytes);
  static std::uint32_t CRC32File(const std::filesystem::path& path);

  // Two digits per byte ("0A"), upper or lower case.
  static std::string ToHex(std::span<const std::uint8_t> bytes, bool upperCase = true);
};

}  // namespace engine
