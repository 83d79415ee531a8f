// The UTF-16 little-endian encoding of DataBuffer texts (and Big5, which
// shares the code): decoding any bytes gives valid UTF-8, encoding any text
// gives whole code units, and a decoded text survives encoding and decoding.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Utf8Check.h"
#include "compression/Encoding.h"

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
