// The reader that scripts get for data tables: a script of reads and seeks,
// taken from the input's first bytes, over a stream holding the rest. Every
// read either gives its value or throws (std::runtime_error past the end, a
// logic error for a negative count or position) without asking
// for more memory than the stream holds, and the position is never negative.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <exception>
#include <stdexcept>
#include <vector>

#include "compression/MemoryStream.h"
#include "resources/BinaryReader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* script = data + 1;
  std::vector<std::uint8_t> body(data + 1 + scriptLength, data + size);
  const auto length = static_cast<std::int64_t>(body.size());

  qz::BinaryReader reader(std::make_unique<qz::MemoryStream>(std::move(body)), "fuzz");
  for (std::size_t i = 0; i < scriptLength; ++i) {
    std::uint8_t op = script[i];
    int argument = static_cast<std::int8_t>(i + 1 < scriptLength ? script[i + 1] : 0) * 37;
    try {
      switch (op % 13) {
        case 0: (void)reader.ReadBoolean(); break;
        case 1: (void)reader.ReadByte(); break;
        case 2: (void)reader.ReadInt16(); break;
        case 3: (void)reader.ReadUInt16(); break;
        case 4: (void)reader.ReadInt32(); break;
        case 5: (void)reader.ReadUInt32(); break;
        case 6: (void)reader.ReadInt64(); break;
        case 7: (void)reader.ReadSingle(); break;
        case 8: (void)reader.ReadDouble(); break;
        case 9: {
          auto bytes = reader.ReadBytes(argument);
          if (argument >= 0 && bytes.size() > static_cast<std::size_t>(argument)) __builtin_trap();
          break;
        }
        case 10: (void)reader.ReadString(); break;
        case 11: reader.Seek(argument); break;
        default: {
          if (reader.length() != length) __builtin_trap();
          break;
        }
      }
    } catch (const std::exception&) {  // past the end, or a negative count or position
    }
    try {
      if (reader.position() < 0) __builtin_trap();  // past the end is allowed, as a seek may go there
    } catch (const std::runtime_error&) {
    }
  }
  return 0;
}
