// Runs a script of reads, seeks and writes, taken from the input's first
// bytes, over a data buffer holding the rest.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "compression/DataBuffer.h"

// The first byte gives the script's length and each script byte picks one operation, most of them
// copying a value from the input buffer to the output buffer. A DataBufferError ends only the
// current operation, so the script goes on with both buffers as that left them.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // Capped by what is left: a first byte of 200 in a 5-byte input gives a script of 4 and an empty
  // body.
  std::size_t scriptLength = std::min<std::size_t>(data[0], size - 1);
  const std::uint8_t* script = data + 1;
  std::vector<std::uint8_t> body(data + 1 + scriptLength, data + size);

  qz::DataBuffer in(body);
  qz::DataBuffer out;
  for (std::size_t i = 0; i < scriptLength; ++i) {
    std::uint8_t op = script[i];
    // The next script byte, read as signed, gives -4736 to 4699, so negative and overlong counts
    // both occur; that byte is also the next operation.
    std::int32_t argument = static_cast<std::int8_t>(i + 1 < scriptLength ? script[i + 1] : 0) * 37;
    try {
      switch (op % 16) {
        case 0: out.WriteBoolean(in.ReadBoolean()); break;
        case 1: out.WriteByte(in.ReadByte()); break;
        case 2: out.WriteUInt16(in.ReadUInt16()); break;
        case 3: out.WriteUInt32(in.ReadUInt32()); break;
        case 4: out.WriteInt32(in.ReadInt32()); break;
        case 5: out.WriteString(in.ReadInt64()); break;
        case 6: out.WriteDouble(in.ReadDouble()); break;
        case 7: out.WriteFloat(in.ReadFloat()); break;
        case 8: out.WriteString(in.ReadString(argument)); break;
        case 9: {
          auto bytes = in.ReadBytes(argument);
          if (bytes) out.WriteBytes(*bytes);
          break;
        }
        case 10: out.WriteBuffer(in.ReadBuffer()); break;
        case 11: in.Seek(argument); break;
        case 12: out.Seek(argument); break;
        case 13: {
          if (in.length() < 0) __builtin_trap();
          break;
        }
        case 14: {
          qz::DataBuffer again(out.ToBytes());
          again.ReadString(static_cast<std::int32_t>(again.length()));
          break;
        }
        default: out.Clear(); break;
      }
    } catch (const qz::DataBufferError&) {
    }
  }
  return 0;
}
