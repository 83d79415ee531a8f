/*
 * Turns bytes into valid UTF-8 and encrypts the result with AES-128-CBC through OpenSSL.
 * ToValidUtf8 walks the input with ScanSequence, which takes its ranges from RuleFor, and it
 * copies valid sequences and replaces invalid runs. EnCrypt applies that step to its input first,
 * so decrypting gives back the repaired text, not any invalid bytes that were passed in.
 */
#include "download/CryptUtils.h"

#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace qz {
namespace {

// Serves as the cipher block size and as the required key and IV length, which are all 16 bytes in
// AES-128-CBC.
constexpr std::size_t kBlockSize = 16;
constexpr std::uint8_t kReplacement[] = {0xEF, 0xBF, 0xBD};

bool IsContinuation(std::uint8_t byte) { return byte >= 0x80 && byte <= 0xBF; }

// Length of the well-formed sequence that starts with lead, and the allowed
// range of its second byte (which excludes overlong forms, surrogates and
// code points above U+10FFFF); length 0 for a byte that cannot start one.
struct LeadRule {
  std::size_t length;
  std::uint8_t secondMin, secondMax;
};

LeadRule RuleFor(std::uint8_t lead) {
  if (lead <= 0x7F) return {1, 0, 0};
  if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
  if (lead == 0xE0) return {3, 0xA0, 0xBF};
  // Must come before the E1 to EF test, which also covers ED and would let surrogates through.
  if (lead == 0xED) return {3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
  if (lead == 0xF0) return {4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
  if (lead == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// How many bytes from data[at] form a valid sequence (> 0), or minus the
// length of the maximal invalid subpart there (< 0).
long ScanSequence(std::span<const std::uint8_t> data, std::size_t at) {
  // The caller must keep at below the data size. For E2 82 41 the rule asks for three bytes; 82
  // fits and 41 does not, so the result is -2 and 41 is scanned afresh.
  LeadRule rule = RuleFor(data[at]);
  if (rule.length == 0) return -1;
  if (rule.length == 1) return 1;
  std::size_t taken = 1;
  while (taken < rule.length) {
    std::size_t index = at + taken;
    if (index >= data.size()) return -static_cast<long>(taken);
    std::uint8_t byte = data[index];
    bool fits = taken == 1 ? (byte >= rule.secondMin && byte <= rule.secondMax) : IsContinuation(byte);
    if (!fits) return -static_cast<long>(taken);
    ++taken;
  }
  return static_cast<long>(taken);
}

struct CipherContextFree {
  void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};

std::runtime_error OpenSslFailure(const std::string& step) {
  char text[256] = {};
  ERR_error_string_n(ERR_get_error(), text, sizeof text);
  return std::runtime_error("AES-128-CBC " + step + " failed: " + text);
}

}  // namespace

// Valid text comes out unchanged. The bytes 61 FF E2 82 41 become 61, two replacements and 41, so
// five bytes grow to eight. ScanSequence never returns 0, which keeps the loop moving.
std::vector<std::uint8_t> CryptUtils::ToValidUtf8(std::span<const std::uint8_t> data) {
  std::vector<std::uint8_t> text;
  text.reserve(data.size());
  std::size_t at = 0;
  while (at < data.size()) {
    long scanned = ScanSequence(data, at);
    if (scanned > 0) {
      text.insert(text.end(), data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at) + scanned);
      at += static_cast<std::size_t>(scanned);
    } else {
      text.insert(text.end(), std::begin(kReplacement), std::end(kReplacement));
      at += static_cast<std::size_t>(-scanned);
    }
  }
  return text;
}

std::vector<std::uint8_t> CryptUtils::EnCrypt(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key,
                                              std::span<const std::uint8_t> iv) {
  // OpenSSL gets bare pointers without lengths, so a shorter key or IV would be read past its end.
  if (key.size() != kBlockSize) throw std::invalid_argument("cipher key must be 16 bytes, got " + std::to_string(key.size()));
  if (iv.size() != kBlockSize) throw std::invalid_argument("cipher IV must be 16 bytes, got " + std::to_string(iv.size()));

  std::vector<std::uint8_t> plain = ToValidUtf8(data);
  std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> context(EVP_CIPHER_CTX_new());
  if (!context) throw OpenSslFailure("context");
  if (EVP_EncryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data()) != 1) {
    throw OpenSslFailure("setup");
  }

  // Padding adds 1 to 16 bytes, so one extra block is enough: 5 bytes encrypt to 16, and 16 bytes
  // to 32.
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
    // Advances by the bytes written, not the slice length, because OpenSSL may hold back an
    // incomplete block until later.
    total += static_cast<std::size_t>(written);
  }
  // Writes the padded last block, so it must follow every update. Empty input skips the loop and
  // still yields 16 bytes.
  if (EVP_EncryptFinal_ex(context.get(), cipher.data() + total, &written) != 1) throw OpenSslFailure("padding");
  total += static_cast<std::size_t>(written);
  cipher.resize(total);
  return cipher;
}

}  // namespace qz
