#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A text encoding converted through iconv. Texts in the program are UTF-8;
// characters the encoding cannot represent become its replacement text, as
// do byte sequences that do not decode.
class Encoding {
 public:
  // Big5 as code page 950; "?" replaces what does not convert.
  static const Encoding& Big5();
  // UTF-16 little-endian; U+FFFD replaces what does not convert.
  static const Encoding& Unicode();
  // UTF-16 big-endian and UTF-32 in either byte order, for texts marked as
  // such; U+FFFD replaces what does not convert. No code page finds them.
  static const Encoding& BigEndianUnicode();
  static const Encoding& UTF32();
  static const Encoding& BigEndianUTF32();
  static const Encoding& UTF8();
  // 7-bit ASCII as code page 20127; "?" replaces the rest.
  static const Encoding& ASCII();
  // The encoding of a code page number (950, 1200, 65001, 20127), or nullptr.
  static const Encoding* FromCodePage(int codePage);

  std::vector<std::uint8_t> GetBytes(std::string_view text) const;
  std::string GetString(std::span<const std::uint8_t> bytes) const;
  const std::string& webName() const { return webName_; }
  int codePage() const { return codePage_; }

 private:
  Encoding(std::string iconvName, std::string webName, int codePage, std::size_t unitSize, std::string encodedReplacement,
           std::string textReplacement);

  std::string iconvName_;
  std::string webName_;
  int codePage_;
  std::size_t unitSize_;            // bytes skipped after an undecodable sequence
  std::string encodedReplacement_;  // written for a character that does not encode
  std::string textReplacement_;     // read for bytes that do not decode (UTF-8)
};

}  // namespace qz
