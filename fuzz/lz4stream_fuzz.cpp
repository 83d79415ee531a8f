// Feeds arbitrary bytes to the LZ4 stream reader, whole and in slices.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compression/ByteSource.h"
#include "compression/CompressError.h"
#include "compression/LZ4StreamReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> input(data, size);
  std::vector<std::uint8_t> whole;
  bool wholeFailed = false;
  try {
    qz::MemorySource source(input);
    qz::LZ4StreamReader reader(source);
    reader.ReadToEnd(whole);
  } catch (const qz::CompressError&) {
    wholeFailed = true;
  }

  // Sliced reads must give the same bytes and the same verdict.
  std::vector<std::uint8_t> sliced;
  bool slicedFailed = false;
  try {
    qz::MemorySource source(input);
    qz::LZ4StreamReader reader(source);
    std::vector<std::uint8_t> piece(size % 7 == 0 ? 4096 : 1 + size % 1000);
    while (std::size_t count = reader.Read(piece)) sliced.insert(sliced.end(), piece.begin(), piece.begin() + count);
  } catch (const qz::CompressError&) {
    slicedFailed = true;
  }
  if (wholeFailed != slicedFailed) __builtin_trap();
  if (!wholeFailed && whole != sliced) __builtin_trap();
  // The length from the headers alone agrees with a successful decode.
  auto length = qz::LZ4StreamReader::DecodedLength(input);
  if (!wholeFailed && length != whole.size()) __builtin_trap();
  return 0;
}
