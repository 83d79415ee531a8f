/*
 * Checks MD5, CRC32 and hex output against published values, and the file variants against the
 * in-memory ones. Each known input is hashed twice, from memory and from a temporary file, so both
 * routes must meet the same reference. A larger generated file covers reading in pieces, and the
 * last tests cover missing files and hex padding.
 */
#include "engine/Hash.h"

#include <gtest/gtest.h>

#include <string>

#include "support/TestSupport.h"

namespace {

using engine::Hash;

struct KnownDigest {
  std::string input;
  std::string md5;
  std::uint32_t crc;
};

class HashKnownValues : public ::testing::TestWithParam<KnownDigest> {};

TEST_P(HashKnownValues, BytesAndFileGiveTheReferenceValues) {
  const auto& known = GetParam();
  EXPECT_EQ(Hash::ToHex(Hash::MD5(known.input)), known.md5);
  // CRC32 gets its input as a span of bytes, so the characters are viewed as uint8_t without a
  // copy.
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(known.input.data()), known.input.size());
  EXPECT_EQ(Hash::CRC32(bytes), known.crc);

  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "f.bin", known.input);
  EXPECT_EQ(Hash::ToHex(Hash::MD5File(dir / "f.bin")), known.md5);
  EXPECT_EQ(Hash::CRC32File(dir / "f.bin"), known.crc);
}

INSTANTIATE_TEST_SUITE_P(
    Rfc1321AndZlib, HashKnownValues,
    ::testing::Values(KnownDigest{"", "D41D8CD98F00B204E9800998ECF8427E", 0},
                      KnownDigest{"abc", "900150983CD24FB0D6963F7D28E17F72", 891568578},
                      KnownDigest{"123456789", "25F9E794323B453885F5181F1B624D0B", 0xCBF43926u}),
    [](const ::testing::TestParamInfo<KnownDigest>& info) { return testsupport::CaseName("input " + info.param.input); });

TEST(Hash, FileLargerThanOneReadMatchesTheDigestOfItsBytes) {
  // More than one 1 MiB read, with a tail, so the piecewise update is exercised.
  std::string content;
  content.reserve(3 * 1024 * 1024 + 17);
  // The bytes repeat every 251 positions, which does not divide 1 MiB, so reads that were swapped
  // or repeated would change the digest.
  for (std::size_t i = 0; i < 3 * 1024 * 1024 + 17; ++i) content += static_cast<char>((i * 7919) % 251);
  testsupport::TempDir dir;
  testsupport::WriteFile(dir / "big.bin", content);
  auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  EXPECT_EQ(Hash::MD5File(dir / "big.bin"), Hash::MD5(bytes));
  EXPECT_EQ(Hash::CRC32File(dir / "big.bin"), Hash::CRC32(bytes));
}

TEST(Hash, MissingFileThrowsNamingThePath) {
  testsupport::TempDir dir;
  auto missing = dir / "nothing.bin";
  try {
    Hash::MD5File(missing);
    FAIL() << "expected an exception";
  } catch (const std::runtime_error& failure) {
    // The message must hold the full path, not just say that a file is missing.
    EXPECT_NE(std::string(failure.what()).find(missing.string()), std::string::npos) << failure.what();
  }
  EXPECT_THROW(Hash::CRC32File(missing), std::runtime_error);
}

TEST(Hash, ToHexKeepsLeadingZerosInBothCases) {
  // 0x00 and 0x0A need a padding zero: without it the text would be "0AF0" instead of "000AF0".
  std::uint8_t bytes[] = {0x00, 0x0A, 0xF0};
  EXPECT_EQ(Hash::ToHex(bytes), "000AF0");
  EXPECT_EQ(Hash::ToHex(bytes, false), "000af0");
}

}  // namespace
