/*
 * Turns the index at the front of a JMA pack into entries and back. Read checks the whole length
 * against the count before it cuts the bytes into fixed-size slices for ReadEntry. Write lays out
 * the same fields in the same order, so the two must change together. Bytes are shifted one at a
 * time, which keeps the format little-endian on any host.
 */
#include "sprites/JmaIndex.h"

#include <cstring>
#include <string>

namespace qz {

namespace {

template <class T>
T ReadLE(const std::uint8_t* at) {
  // The unsigned type keeps sign bits out of the shifts; bytes 0x34 0x12 give 0x1234.
  std::make_unsigned_t<T> value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::make_unsigned_t<T>>(at[i]) << (8 * i);
  return static_cast<T>(value);
}

template <class T>
void WriteLE(std::vector<std::uint8_t>& out, T value) {
  auto bits = static_cast<std::make_unsigned_t<T>>(value);
  for (std::size_t i = 0; i < sizeof(T); ++i) out.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
}

}  // namespace

std::uint16_t JmaIndex::ReadCount(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < 2) throw JmaFormatError("JMA index truncated: no entry count (" + std::to_string(bytes.size()) + " bytes)");
  return ReadLE<std::uint16_t>(bytes.data());
}

// entry must hold ENTRY_SIZE bytes, as no length is checked here; the slices cut by Read do.
// number serves only the error text.
JmaIndexEntry JmaIndex::ReadEntry(std::span<const std::uint8_t> entry, std::size_t number) {
  const std::uint8_t* at = entry.data();
  const auto part = ERolePartFromValue(at[0]);
  if (!part)
    throw JmaFormatError("JMA index entry " + std::to_string(number) + ": role part " + std::to_string(at[0]) +
                         " is not a role part");
  JmaIndexEntry read;
  read.part = *part;
  read.picId = ReadLE<std::uint16_t>(at + 1);
  read.info.packageId = ReadLE<std::uint16_t>(at + 3);
  read.info.address = ReadLE<std::int32_t>(at + 5);
  read.info.size = ReadLE<std::int32_t>(at + 9);
  std::memcpy(read.info.jxtData.data(), at + 13, read.info.jxtData.size());
  return read;
}

std::vector<JmaIndexEntry> JmaIndex::Read(std::span<const std::uint8_t> bytes) {
  const std::size_t count = ReadCount(bytes);
  // ReadCount has already proved that 2 bytes exist, so the subtraction in the message cannot
  // wrap. With 93-byte entries, a count of 2 in 100 bytes reports entry (100 - 2) / 93 = 1 as cut.
  if (bytes.size() < Size(count))
    throw JmaFormatError("JMA index truncated: " + std::to_string(count) + " entries need " + std::to_string(Size(count)) +
                         " bytes, entry " + std::to_string((bytes.size() - 2) / JmpInfo::ENTRY_SIZE) + " is cut at " +
                         std::to_string(bytes.size()));
  std::vector<JmaIndexEntry> entries;
  entries.reserve(count);
  for (std::size_t k = 0; k < count; ++k) entries.push_back(ReadEntry(bytes.subspan(2 + JmpInfo::ENTRY_SIZE * k, JmpInfo::ENTRY_SIZE), k));
  return entries;
}

std::vector<std::uint8_t> JmaIndex::Write(const std::vector<JmaIndexEntry>& entries) {
  // The count is stored in 2 bytes; a larger one would wrap in the cast below.
  if (entries.size() > 0xFFFF) throw JmaFormatError("JMA index: " + std::to_string(entries.size()) + " entries, at most 65535");
  std::vector<std::uint8_t> out;
  out.reserve(Size(entries.size()));
  WriteLE<std::uint16_t>(out, static_cast<std::uint16_t>(entries.size()));
  for (const JmaIndexEntry& entry : entries) {
    out.push_back(static_cast<std::uint8_t>(entry.part));
    WriteLE<std::uint16_t>(out, entry.picId);
    WriteLE<std::uint16_t>(out, entry.info.packageId);
    WriteLE<std::int32_t>(out, entry.info.address);
    WriteLE<std::int32_t>(out, entry.info.size);
    out.insert(out.end(), entry.info.jxtData.begin(), entry.info.jxtData.end());
  }
  return out;
}

}  // namespace qz
