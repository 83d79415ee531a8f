#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// The cipher of the publishing tools: AES-128 in CBC mode with PKCS#7 padding.
class CryptUtils {
 public:
  // Encrypts the UTF-8 text form of data: data is read as UTF-8, each invalid
  // byte sequence becoming U+FFFD, and the text's UTF-8 bytes (no byte-order
  // mark added) are encrypted. Returns the ciphertext alone, whose length is
  // the next multiple of 16 above the text's length. Key and IV are 16 bytes
  // each; throws std::invalid_argument otherwise.
  static std::vector<std::uint8_t> EnCrypt(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> iv);

  // data with every invalid UTF-8 sequence replaced by U+FFFD (EF BF BD), one
  // replacement per maximal invalid subpart, as UTF-8 decoders do.
  static std::vector<std::uint8_t> ToValidUtf8(std::span<const std::uint8_t> data);
};

}  // namespace qz
