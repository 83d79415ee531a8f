/*
 * Converts between UTF-8 and other encodings through iconv. Each Encoding is an immutable static
 * holding its iconv name, replacement texts and unit size; GetBytes and GetString open a Converter
 * for the call and let Run do the work. Run replaces input that does not convert and carries on,
 * so bad text does not raise an error, whereas a conversion iconv does not offer throws.
 */
#include "compression/Encoding.h"

#include <iconv.h>

#include <cerrno>
#include <memory>
#include <stdexcept>

namespace qz {
namespace {

// The length of the UTF-8 sequence that starts the text, or 1 for a byte
// that does not start a well-formed one.
std::size_t Utf8SequenceLength(std::string_view text) {
  // The text must not be empty; Run calls this only while input is left.
  auto lead = static_cast<unsigned char>(text[0]);
  // The high bits of the lead byte give the length: 0xE4 shifted right by 4 is 0xE, so 3 bytes. A
  // stray continuation byte matches no pattern and counts as 1.
  std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 1;
  if (length > text.size()) return 1;
  for (std::size_t i = 1; i < length; ++i) {
    // Returning 1 here skips only the lead byte, so a valid character right after a broken
    // sequence is kept.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return 1;
  }
  return length;
}

class Converter {
 public:
  Converter(const std::string& to, const std::string& from) : cd_(iconv_open(to.c_str(), from.c_str())) {
    // Throwing from the constructor means the destructor does not run, so iconv_close never sees
    // the invalid descriptor.
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error("iconv cannot convert from " + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // Converts input; a sequence that does not convert is replaced and skipped:
  // one UTF-8 character when skipUnit is 0, else skipUnit bytes.
  std::string Run(std::string_view input, std::size_t skipUnit, std::string_view replacement) {
    std::string out;
    char* in = const_cast<char*>(input.data());
    std::size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
      char* outPtr = buffer;
      std::size_t outLeft = sizeof buffer;
      std::size_t result = iconv(cd_, &in, &inLeft, &outPtr, &outLeft);
      // Whatever was converted before an error is appended first, so the replacement lands in the
      // right place.
      out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
      if (result != static_cast<std::size_t>(-1)) continue;
      // The output buffer was full; iconv has advanced in past what it converted, so the next pass
      // resumes there with an empty buffer.
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip the bad unit.
      out.append(replacement);
      // Encoding an emoji to Big5 skips its 4 UTF-8 bytes at once and gives one "?" rather than
      // four. When decoding, the minimum covers a cut-off tail, such as 3 bytes left of a 4-byte
      // unit.
      std::size_t skip = skipUnit == 0 ? Utf8SequenceLength(std::string_view(in, inLeft)) : std::min(skipUnit, inLeft);
      in += skip;
      inLeft -= skip;
      // Null input returns the descriptor to its initial state, so the failed sequence does not
      // affect what follows.
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    // This final call writes out anything the converter still holds for the end of the text.
    iconv(cd_, nullptr, nullptr, &outPtr, &outLeft);
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

Encoding::Encoding(std::string iconvName, std::string webName, int codePage, std::size_t unitSize,
                   std::string encodedReplacement, std::string textReplacement)
    : iconvName_(std::move(iconvName)),
      webName_(std::move(webName)),
      codePage_(codePage),
      unitSize_(unitSize),
      encodedReplacement_(std::move(encodedReplacement)),
      textReplacement_(std::move(textReplacement)) {}

const Encoding& Encoding::Big5() {
  static const Encoding big5("CP950", "big5", 950, 1, "?", "?");
  return big5;
}

const Encoding& Encoding::Unicode() {
  static const Encoding unicode("UTF-16LE", "utf-16", 1200, 2, std::string("\xFD\xFF", 2), "\xEF\xBF\xBD");
  return unicode;
}

const Encoding& Encoding::BigEndianUnicode() {
  static const Encoding unicode("UTF-16BE", "utf-16BE", 1201, 2, std::string("\xFF\xFD", 2), "\xEF\xBF\xBD");
  return unicode;
}

const Encoding& Encoding::UTF32() {
  // The explicit length is needed because the replacement contains zero bytes, at which a plain
  // literal would be cut short.
  static const Encoding utf32("UTF-32LE", "utf-32", 12000, 4, std::string("\xFD\xFF\0\0", 4), "\xEF\xBF\xBD");
  return utf32;
}

const Encoding& Encoding::BigEndianUTF32() {
  static const Encoding utf32("UTF-32BE", "utf-32BE", 12001, 4, std::string("\0\0\xFF\xFD", 4), "\xEF\xBF\xBD");
  return utf32;
}

const Encoding& Encoding::UTF8() {
  static const Encoding utf8("UTF-8", "utf-8", 65001, 1, "\xEF\xBF\xBD", "\xEF\xBF\xBD");
  return utf8;
}

const Encoding& Encoding::ASCII() {
  static const Encoding ascii("ASCII", "us-ascii", 20127, 1, "?", "?");
  return ascii;
}

const Encoding* Encoding::FromCodePage(int codePage) {
  for (const Encoding* encoding : {&Big5(), &Unicode(), &UTF8(), &ASCII()})
    if (encoding->codePage() == codePage) return encoding;
  return nullptr;
}

std::vector<std::uint8_t> Encoding::GetBytes(std::string_view text) const {
  // A fresh converter for each call keeps conversion state from carrying over between texts.
  Converter converter(iconvName_, "UTF-8");
  std::string bytes = converter.Run(text, 0, encodedReplacement_);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string Encoding::GetString(std::span<const std::uint8_t> bytes) const {
  Converter converter("UTF-8", iconvName_);
  return converter.Run(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), unitSize_,
                       textReplacement_);
}

}  // namespace qz
