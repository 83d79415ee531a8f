// The text of an HTTP body as QZHttp gives it to scripts: a body with a
// UTF-16 or UTF-32 byte-order mark decodes to valid UTF-8, and a text sent as
// ASCII holds only ASCII bytes, one per character.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "Utf8Check.h"
#include "download/QZHttp.h"

namespace {

bool HasUnicodeMark(std::span<const std::uint8_t> body) {
  return body.size() >= 2 && ((body[0] == 0xFF && body[1] == 0xFE) || (body[0] == 0xFE && body[1] == 0xFF) ||
                              (body.size() >= 4 && body[0] == 0 && body[1] == 0 && body[2] == 0xFE && body[3] == 0xFF));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> body(data, size);
  std::string text = qz::QZHttp::DecodeBody(body);
  if (HasUnicodeMark(body) && !IsValidUtf8(text)) __builtin_trap();

  std::string_view raw(reinterpret_cast<const char*>(data), size);
  auto ascii = qz::QZHttp::ToAscii(raw);
  if (ascii.size() > raw.size()) __builtin_trap();
  for (std::uint8_t byte : ascii)
    if (byte >= 0x80) __builtin_trap();
  return 0;
}
