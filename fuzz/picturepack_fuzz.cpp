// Picture packs: the index, the records and the CPU decoding of what they hold.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <sstream>
#include <string>

#include "textures/formats/PictureCodec.h"
#include "textures/formats/PicturePack.h"

// Reads the input as a pack twice, from memory and through a stream, and aborts when the two
// disagree on the number of entries or on a record's data or format code. Small records that pass
// the size check are then decoded on the CPU.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> pack(data, size);
  std::vector<qz::PicturePackEntry> entries;
  try {
    entries = qz::PicturePack::ParseIndex(pack, "fuzz.jmg");
  } catch (const qz::PicturePackError&) {
  }
  // The stream reader hands over the same entries.
  std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
  std::size_t streamed = 0;
  try {
    qz::PicturePack::ReadIndex(stream, "fuzz.jmg", [&](const qz::PicturePackEntry&) { ++streamed; });
  } catch (const qz::PicturePackError&) {
  }
  // When ParseIndex throws, entries stays empty and the counts are not compared.
  if (!entries.empty() && streamed != entries.size()) std::abort();
  for (const auto& entry : entries) {
    // The try sits inside the loop, so a refused record does not stop the entries after it.
    try {
      auto record = qz::PicturePack::ParseRecord(pack, entry, "fuzz.jmg");
      std::istringstream again(std::string(reinterpret_cast<const char*>(data), size));
      auto read = qz::PicturePack::ReadRecord(again, size, entry, "fuzz.jmg");
      if (read.data != record.data || read.formatCode != record.formatCode) std::abort();
      qz::PicturePack::CheckRecordSize(record, entry, "fuzz.jmg");
      // The cast makes the product 64-bit; 64 by 64 is decoded, 65 by 64 (4160) is not.
      if (static_cast<std::int64_t>(record.width) * record.height <= 64 * 64) {
        auto picture = qz::PictureCodec::DecodeOnCpu(record);
        if (picture && picture->pixels.size() != static_cast<std::size_t>(record.width) * record.height * 4)
          std::abort();
      }
    } catch (const qz::PicturePackError&) {
    } catch (const qz::PictureCodecError&) {
    }
  }
  return 0;
}
