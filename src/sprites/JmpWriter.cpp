/*
 * Serialises pictures into binary records and joins such records into a pack. Write first collects
 * and checks the frames to learn the exact record size, then fills a zeroed buffer at fixed
 * offsets, so fields it does not set stay 0. WritePack derives each record's address from the
 * sizes before it, writes the index and appends the records in the same order. Values too large
 * for the format's integer fields raise JmpFormatError, and no partial result is returned.
 */
#include "sprites/JmpWriter.h"

#include "sprites/JmaIndex.h"

#include <algorithm>
#include <string>

namespace qz {

namespace {

// Lowest byte first: a 16-bit 0x1234 becomes 34 12. The unsigned type keeps the shifts well
// defined for negative values. Nothing checks bounds here, so the buffer must already reach at +
// sizeof(T).
template <class T>
void PutLE(std::vector<std::uint8_t>& out, std::size_t at, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

void CheckField(int value, int limit, const std::string& what, std::size_t animation, std::size_t frame) {
  if (value < 0 || value > limit)
    throw JmpFormatError("animation " + std::to_string(animation) + " frame " + std::to_string(frame) + ": " + what + " " +
                         std::to_string(value) + " does not fit the JMP format (0-" + std::to_string(limit) + ")");
}

}  // namespace

JmpRecord JmpWriter::Write(const Jmp& jmp) {
  JmpRecord record;
  std::vector<const Bmp*> frames;
  const std::size_t animations = std::min(jmp.bmps.size(), static_cast<std::size_t>(Jmp::JXT_SIZE - 1));
  for (std::size_t a = 0; a < animations; ++a) {
    if (!jmp.bmps[a] || jmp.bmps[a]->empty()) continue;
    // The count goes into a single byte, where 256 would become 0.
    if (jmp.bmps[a]->size() > 255)
      throw JmpFormatError("animation " + std::to_string(a) + " has " + std::to_string(jmp.bmps[a]->size()) +
                           " frames, at most 255");
    record.jxtData[a] = static_cast<std::uint8_t>(jmp.bmps[a]->size());
    for (std::size_t f = 0; f < jmp.bmps[a]->size(); ++f) {
      const Bmp* frame = (*jmp.bmps[a])[f].get();
      if (frame) {
        CheckField(frame->width, 65000, "width", a, f);
        CheckField(frame->height, 65000, "height", a, f);
        CheckField(frame->dataOffsetX, 65535, "dataOffsetX", a, f);
        CheckField(frame->dataOffsetY, 65535, "dataOffsetY", a, f);
        CheckField(frame->dataWidth, 65000, "dataWidth", a, f);
        CheckField(frame->dataHeight, 65000, "dataHeight", a, f);
      }
      // Null frames are kept so that record numbers still match the counts in jxtData.
      frames.push_back(frame);
    }
  }

  // With 3 frames the colour table starts at 14 + 40 * 3 = 134, and the pixel blocks follow it.
  const std::size_t tableAt = Jmp::JMP_HEADER_SIZE + Jmp::BMP_HEADER_SIZE * frames.size();
  std::size_t size = tableAt + 4 * VKColor::COLOR_TABLE_SIZE;
  for (const Bmp* frame : frames)
    if (frame && !frame->empty()) size += static_cast<std::size_t>(frame->dataWidth) * static_cast<std::size_t>(frame->dataHeight);
  // The frame count, block sizes and pixel offsets cast to int32 below are no larger than the
  // record, so this one check covers them too.
  if (size > 0x7FFFFFFF) throw JmpFormatError("JMP record of " + std::to_string(size) + " bytes is too large");
  std::vector<std::uint8_t>& out = record.bytes;
  out.assign(size, 0);
  PutLE<std::int32_t>(out, 10, static_cast<std::int32_t>(frames.size()));

  std::size_t pixelsAt = tableAt + 4 * VKColor::COLOR_TABLE_SIZE;
  for (std::size_t k = 0; k < frames.size(); ++k) {
    const Bmp* frame = frames[k];
    if (!frame) continue;
    const std::size_t at = Jmp::JMP_HEADER_SIZE + Jmp::BMP_HEADER_SIZE * k;
    PutLE<std::uint16_t>(out, at + 12, static_cast<std::uint16_t>(frame->width));
    PutLE<std::uint16_t>(out, at + 14, static_cast<std::uint16_t>(frame->height));
    PutLE<std::uint16_t>(out, at + 16, static_cast<std::uint16_t>(frame->dataOffsetX));
    PutLE<std::uint16_t>(out, at + 18, static_cast<std::uint16_t>(frame->dataOffsetY));
    // A frame without pixels keeps its size and offsets, while its block fields stay 0. The sizing
    // loop above must skip the same frames, or pixelsAt would run past the buffer.
    if (frame->empty()) continue;
    const std::size_t blockSize = static_cast<std::size_t>(frame->dataWidth) * static_cast<std::size_t>(frame->dataHeight);
    if (frame->data.size() < blockSize)
      throw JmpFormatError("frame record " + std::to_string(k) + ": " + std::to_string(frame->data.size()) +
                           " pixel bytes for a " + std::to_string(frame->dataWidth) + " x " +
                           std::to_string(frame->dataHeight) + " rectangle");
    PutLE<std::int32_t>(out, at + 20, static_cast<std::int32_t>(blockSize));
    PutLE<std::int32_t>(out, at + 24, static_cast<std::int32_t>(pixelsAt));
    PutLE<std::int32_t>(out, at + 28, frame->dataWidth);
    PutLE<std::int32_t>(out, at + 32, frame->dataHeight);
    std::copy_n(frame->data.begin(), blockSize, out.begin() + static_cast<std::ptrdiff_t>(pixelsAt));
    pixelsAt += blockSize;
  }
  for (int i = 0; i < VKColor::COLOR_TABLE_SIZE; ++i) {
    const std::size_t at = tableAt + 4 * static_cast<std::size_t>(i);
    // Missing or null colours become 8, 8, 8. Colour {10, 20, 30} is stored as 30, 20, 10, and the
    // fourth byte stays 0.
    const auto& entry = static_cast<std::size_t>(i) < jmp.colorTable.size() ? jmp.colorTable[static_cast<std::size_t>(i)] : nullptr;
    const std::array<std::uint8_t, 3> rgb = entry ? entry->data : std::array<std::uint8_t, 3>{8, 8, 8};
    out[at] = rgb[2];
    out[at + 1] = rgb[1];
    out[at + 2] = rgb[0];
  }
  return record;
}

std::vector<std::uint8_t> JmpWriter::WritePack(std::uint16_t packageId, const std::vector<JmaPackEntry>& entries,
                                                bool indexOnly) {
  std::vector<JmaIndexEntry> index;
  // The index length is worked out from the entry count, so addresses are known before the index
  // is written. Records of 100 and 50 bytes lie at Size and Size + 100.
  std::size_t address = JmaIndex::Size(entries.size());
  for (const JmaPackEntry& entry : entries) {
    if (address + entry.record.bytes.size() > 0x7FFFFFFF)
      throw JmpFormatError("JMA pack of more than 2 GiB at picture " + std::to_string(entry.picId));
    JmaIndexEntry indexEntry;
    indexEntry.part = entry.part;
    indexEntry.picId = entry.picId;
    indexEntry.info.packageId = packageId;
    indexEntry.info.address = static_cast<std::int32_t>(address);
    indexEntry.info.size = static_cast<std::int32_t>(entry.record.bytes.size());
    indexEntry.info.jxtData = entry.record.jxtData;
    index.push_back(indexEntry);
    address += entry.record.bytes.size();
  }
  std::vector<std::uint8_t> pack = JmaIndex::Write(index);
  if (!indexOnly)
    for (const JmaPackEntry& entry : entries) pack.insert(pack.end(), entry.record.bytes.begin(), entry.record.bytes.end());
  return pack;
}

}  // namespace qz
