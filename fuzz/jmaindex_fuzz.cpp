// JMA pack indexes: any bytes either give entries (as many as the count
// says, each with a role part) or throw JmaFormatError.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "sprites/JmaIndex.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  try {
    const auto entries = qz::JmaIndex::Read(bytes);
    if (entries.size() != qz::JmaIndex::ReadCount(bytes)) std::abort();
    for (const auto& entry : entries)
      if (qz::ERolePartName(entry.part).empty()) std::abort();
  } catch (const qz::JmaFormatError&) {
  }
  return 0;
}
