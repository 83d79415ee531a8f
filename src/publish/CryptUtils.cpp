/*
 * Runs a byte span through OpenSSL's EVP interface: key and IV sizes are checked, a context is set
 * up, the input goes in by slices, and the final call adds the padding. All state lives inside the
 * call, so nothing carries over to the next one. A failing OpenSSL step ends in an exception with
 * the library's own error text.
 */
#include "publish/CryptUtils.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace qz {
namespace {

// Serves as the required key and IV length and as the most that padding can add.
constexpr std::size_t kBlockSize = 16;
struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

// Takes its text from OpenSSL's error queue, so call it right after the failing step.
std::runtime_error OpenSslFailure(const std::string& step) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return std::runtime_error("AES-128-CBC " + step + " failed: " + text);
}

}  // namespace

std::vector<std::uint8_t> CryptUtils::EnCrypt(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> iv) {
  if (key.size() != kBlockSize) throw std::invalid_argument("cipher key must be 16 bytes, got " + std::to_string(key.size()));
  if (iv.size() != kBlockSize) throw std::invalid_argument("cipher IV must be 16 bytes, got " + std::to_string(iv.size()));

  std::span<const std::uint8_t> plain = data;
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) throw OpenSslFailure("context");
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1) {
    throw OpenSslFailure("setup");
  }

  // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes become 16, 16 become 32, and
  // empty input, which skips the loop, becomes 16.
  std::vector<std::uint8_t> cipher(plain.size() + kBlockSize);
  int written = 0;
  std::size_t total = 0;
  // EVP lengths are int; feed large inputs in slices.
  constexpr std::size_t kSlice = 1 << 30;
  for (std::size_t offset = 0; offset < plain.size(); offset += kSlice) {
    int sliceLength = static_cast<int>(std::min(kSlice, plain.size() - offset));
    if (EVP_EncryptUpdate(context.get(), cipher.data() + total, &written, plain.data() + offset, sliceLength) != 1) {
      throw OpenSslFailure("encryption");
    }
    total += static_cast<std::size_t>(written);
  }
  if (EVP_EncryptFinal_ex(context.get(), cipher.data() + total, &written) != 1) throw OpenSslFailure("padding");
  total += static_cast<std::size_t>(written);
  cipher.resize(total);
  return cipher;
}

}  // namespace qz
