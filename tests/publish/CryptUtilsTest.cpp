/*
 * Checks CryptUtils::EnCrypt as AES-128-CBC with block padding, from three sides: fixed
 * ciphertexts, output lengths, and round trips through a decryptor built directly on OpenSSL. The
 * round trips matter because that decryptor shares no code with the class under test, so an error
 * made in both directions cannot cancel out. The default key and IV are fetched afresh for each
 * call, so the tests share no state and can run in any order.
 */
#include "publish/CryptUtils.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "download/ProjectSetting.h"
#include "engine/Hash.h"
#include "support/TestSupport.h"

namespace {

using qz::CryptUtils;
using qz::ProjectSetting;
using Bytes = std::vector<std::uint8_t>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

Bytes DefaultKey() {
  auto key = ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherKey, "key");
  return Bytes(key.begin(), key.end());
}

Bytes DefaultIV() {
  auto iv = ProjectSetting::CipherBytesOf(ProjectSetting::kDefaultCipherIV, "iv");
  return Bytes(iv.begin(), iv.end());
}

// The reverse operation, straight from OpenSSL.
Bytes Decrypt(const Bytes& cipher, const Bytes& key, const Bytes& iv) {
  // The smart pointer frees the context on both ways out, including the early return when the
  // final step fails.
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  EVP_DecryptInit_ex(context.get(), EVP_aes_128_cbc(), nullptr, key.data(), iv.data());
  // OpenSSL may write up to one block more than it was given, so the buffer has 16 spare bytes
  // until the final resize.
  Bytes plain(cipher.size() + 16);
  int written = 0, total = 0;
  EVP_DecryptUpdate(context.get(), plain.data(), &written, cipher.data(), static_cast<int>(cipher.size()));
  total = written;
  // The final step checks the padding. If that fails the result is empty, which then differs from
  // the non-empty plaintext the caller compares it with.
  if (EVP_DecryptFinal_ex(context.get(), plain.data() + total, &written) != 1) return {};
  plain.resize(static_cast<std::size_t>(total + written));
  return plain;
}

struct KnownAnswer {
  std::string plain;
  std::string cipherHex;
};

class EnCryptKnownAnswers : public ::testing::TestWithParam<KnownAnswer> {};

// Expected values from `openssl enc -aes-128-cbc` with the project's default key and IV.
TEST_P(EnCryptKnownAnswers, MatchesOpenSslCommandLine) {
  const auto& c = GetParam();
  Bytes cipher = CryptUtils::EnCrypt(BytesOf(c.plain), DefaultKey(), DefaultIV());
  EXPECT_EQ(engine::Hash::ToHex(cipher, false), c.cipherHex);
}

INSTANTIATE_TEST_SUITE_P(
    Table, EnCryptKnownAnswers,
    ::testing::Values(KnownAnswer{"", "eb6ba5bfa33b2f52bcea20d1655078ed"},  // padding block alone
                      KnownAnswer{"abc\n", "5e10d127e1130b5e76ff443a1ff6a6b6"},
                      KnownAnswer{"0123456789abcdef",  // a full block gains a whole padding block
                                  "1c31230f6e4078704040c0480281450ccb0e3e24342bc1dc4ad81279eff3ae41"},
                      KnownAnswer{"\xe4\xbd\xa0\xe5\xa5\xbd", "7fe14f067c4466e50960110e536203ff"}),
    [](const ::testing::TestParamInfo<KnownAnswer>& info) { return testsupport::CaseName(std::to_string(info.index) + " of " + std::to_string(info.param.plain.size()) + " bytes"); });

// Padding adds 1 to 16 bytes, never 0: 15 bytes become 16, 16 become 32, and 1000 become (62 + 1)
// * 16 = 1008.
TEST(EnCrypt, LengthIsTheNextMultipleOfSixteenAboveTheText) {
  for (std::size_t length : {1u, 15u, 16u, 17u, 31u, 32u, 1000u}) {
    Bytes cipher = CryptUtils::EnCrypt(Bytes(length, 'x'), DefaultKey(), DefaultIV());
    EXPECT_EQ(cipher.size(), (length / 16 + 1) * 16) << "plaintext of " << length << " bytes";
  }
}

// Bytes that are not UTF-8 (a binary pack, a stray Big5 text) come back
// unchanged rather than replaced by U+FFFD.
TEST(EnCrypt, BytesThatAreNotUtf8SurviveTheRoundTrip) {
  // Thirteen bytes, so one padded block. The 0x00 also shows that the length comes from the vector
  // and not from a terminator.
  Bytes binary = {'a', 0xFF, 0x00, 'b', 0xE2, 0x82, 0xC0, 0xAF, 0xED, 0xA0, 0x80, 0xA4, 0x40};
  Bytes cipher = CryptUtils::EnCrypt(binary, DefaultKey(), DefaultIV());
  EXPECT_EQ(cipher.size(), 16u);
  EXPECT_EQ(Decrypt(cipher, DefaultKey(), DefaultIV()), binary);
}

TEST(EnCrypt, KeepsAByteOrderMark) {
  Bytes text = {0xEF, 0xBB, 0xBF, 'x'};
  EXPECT_EQ(Decrypt(CryptUtils::EnCrypt(text, DefaultKey(), DefaultIV()), DefaultKey(), DefaultIV()), text);
}

TEST(EnCrypt, UsesTheGivenKeyAndIV) {
  Bytes text = BytesOf("same text");
  // Sixteen letters, so the key has the required length and differs from the default only in
  // content.
  Bytes otherKey = BytesOf("ABCDEFGHIJKLMNOP");
  Bytes cipher = CryptUtils::EnCrypt(text, otherKey, DefaultIV());
  EXPECT_NE(cipher, CryptUtils::EnCrypt(text, DefaultKey(), DefaultIV()));
  EXPECT_EQ(Decrypt(cipher, otherKey, DefaultIV()), text);
}

// One key is too short (5 bytes) and one IV too long (17), so neither padding nor cutting to 16
// would pass.
TEST(EnCrypt, RefusesKeyOrIVOfWrongLength) {
  EXPECT_THROW(CryptUtils::EnCrypt(BytesOf("x"), BytesOf("short"), DefaultIV()), std::invalid_argument);
  EXPECT_THROW(CryptUtils::EnCrypt(BytesOf("x"), DefaultKey(), Bytes(17, 1)), std::invalid_argument);
}

}  // namespace
