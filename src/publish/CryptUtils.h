#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace qz {

// The cipher of the publishing tools: AES-128 in CBC mode with PKCS#7 padding.
class CryptUtils {
 public:
  // Encrypts data as it is and returns the ciphertext alone (no IV or length
  // in front), whose length is the next multiple of 16 above data's. For
  // UTF-8 text this equals encrypting the text's UTF-8 form; other bytes are
  // kept too, instead of being replaced by U+FFFD, so binary files survive.
  // Key and IV are 16 bytes each; throws std::invalid_argument otherwise.
  static std::vector<std::uint8_t> EnCrypt(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                           std::span<const std::uint8_t> iv);
};

}  // namespace qz
