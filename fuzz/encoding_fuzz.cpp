// The UTF-16 little-endian encoding of DataBuffer texts (and Big5, which
// shares the code): decoding any bytes gives valid UTF-8, encoding any text
// gives whole code units, and a decoded text survives encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "compression/Encoding.h"

namespace {

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const qz::Encoding& encoding = data[0] & 1 ? qz::Encoding::Big5() : qz::Encoding::Unicode();
  std::span<const std::uint8_t> bytes(data + 1, size - 1);
  std::string_view raw(reinterpret_cast<const char*>(data + 1), size - 1);

  std::string text = encoding.GetString(bytes);
  if (!IsValidUtf8(text)) __builtin_trap();
  auto encoded = encoding.GetBytes(raw);
  if (&encoding == &qz::Encoding::Unicode() && encoded.size() % 2 != 0) __builtin_trap();
  // What decoding gave is text the encoding can carry (UTF-16 carries all).
  if (&encoding == &qz::Encoding::Unicode() && encoding.GetString(encoding.GetBytes(text)) != text) __builtin_trap();
  return 0;
}
