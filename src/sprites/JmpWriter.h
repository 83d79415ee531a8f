#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "sprites/ERolePart.h"
#include "sprites/Jmp.h"

namespace qz {

// A JMP record and its frame-count table, as the role picture packs carry them.
struct JmpRecord {
  std::vector<std::uint8_t> bytes;
  std::array<std::uint8_t, Jmp::JXT_SIZE> jxtData{};
};

// Writes pictures in the JMP record format that Jmp parses: a 14-byte
// header with the frame record count at 10, one 40-byte record per frame in
// animation-id order, the colour table (blue, green, red, 0) and the pixel
// blocks. Missing frames are written as empty records.
// One picture of a JMA pack being written.
struct JmaPackEntry {
  ERolePart part = ERolePart::None;
  std::uint16_t picId = 0;
  JmpRecord record;
};

class JmpWriter {
 public:
  // A JMA pack of the package: the index, then the records in entry order
  // (each entry's address is its record's offset in this file). indexOnly:
  // the index alone, with the same addresses, for records that another copy
  // of the package carries.
  static std::vector<std::uint8_t> WritePack(std::uint16_t packageId, const std::vector<JmaPackEntry>& entries,
                                             bool indexOnly = false);
  // Animations 0-78 of the picture (the last count byte is never read);
  // throws JmpFormatError for an animation of more than 255 frames or a
  // frame too large for the format.
  static JmpRecord Write(const Jmp& jmp);
};

}  // namespace qz
