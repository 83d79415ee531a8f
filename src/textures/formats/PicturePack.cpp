/*
 * Turns picture packs from bytes into entries and records, and writes them back. Reading goes in
 * two steps: the index gives each entry's name, position and size, and an entry then leads to its
 * record, either by seeking in a stream or by slicing a span that holds the whole pack. Both
 * routes share the same entry and header parsing and the same bounds check, so they accept the
 * same layout. Writing checks the names, lays out the index with computed positions, then appends
 * the records in that same order. Faults surface as PicturePackError with a label saying where.
 */
#include "textures/formats/PicturePack.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "engine/TextureFormat.h"

namespace qz {
namespace {

// Puts the bytes together one by one, so neither the host's byte order nor the alignment of p
// matters: 34 12 reads as 0x1234.
std::uint16_t U16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::int32_t I32(const std::uint8_t* p) {
  // Each byte is widened to unsigned before the shift, because a top byte of 0x80 or more moved up
  // 24 bits would not fit a signed int. FF FF FF FF comes out as -1.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
                                   (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24));
}
// Stores the low 16 bits only, low byte first; callers keep the value in range.
void PutU16(std::vector<std::uint8_t>& out, unsigned value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}
void PutI32(std::vector<std::uint8_t>& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

// The index counts from 0. The name is left out where the entry has not been parsed, as for a
// truncated index.
std::string EntryLabel(std::string_view origin, std::size_t index, std::string_view name = {}) {
  std::string label = std::string(origin) + ": entry " + std::to_string(index);
  if (!name.empty()) label += " (" + std::string(name) + ")";
  return label;
}

// Needs 32 readable bytes at p. The length byte p[0] is skipped: the name ends at the first zero
// byte, or after 23 bytes when the field is full and has no terminator. Position and size are
// passed on unchecked; CheckRecordPlace judges them once the file size is known.
PicturePackEntry ParseEntry(const std::uint8_t* p, std::size_t index, std::string_view origin) {
  const char* field = reinterpret_cast<const char*>(p + 1);
  std::size_t length = std::find(field, field + PicturePack::kNameBytes, '\0') - field;
  PicturePackEntry entry;
  entry.fileName.assign(field, length);
  if (entry.fileName.find('.') == std::string::npos)
    throw PicturePackError(EntryLabel(origin, index) + ": name \"" + entry.fileName + "\" has no \".\"");
  // The cut is at the first dot, not the last: "lamp.big.png" is named "lamp".
  entry.name = entry.fileName.substr(0, entry.fileName.find('.'));
  entry.position = I32(p + 24);
  entry.size = I32(p + 28);
  return entry;
}

// Needs 10 readable bytes at p and leaves data empty for the caller to fill. The code goes through
// int16 so that a stored FFFF reads as -1 rather than 65535.
PictureRecord ParseHeader(const std::uint8_t* p) {
  PictureRecord record;
  record.formatCode = static_cast<std::int16_t>(U16(p));
  record.width = I32(p + 2);
  record.height = I32(p + 6);
  return record;
}

// The record must lie inside the file and hold at least its header.
void CheckRecordPlace(const PicturePackEntry& entry, std::uint64_t fileSize, std::string_view origin) {
  std::string label = std::string(origin) + ": entry " + entry.name;
  if (entry.size < static_cast<std::int32_t>(PicturePack::kRecordHeaderSize))
    throw PicturePackError(label + ": record of " + std::to_string(entry.size) + " bytes is shorter than its " +
                           std::to_string(PicturePack::kRecordHeaderSize) + "-byte header");
  // A negative position must be refused before the cast, which would turn it into a huge number.
  // The sum is made in 64 bits, so two large int32 values cannot wrap. In a file of 100 bytes,
  // position 90 with size 10 passes and size 11 fails.
  if (entry.position < 0 ||
      static_cast<std::uint64_t>(entry.position) + static_cast<std::uint64_t>(entry.size) > fileSize)
    throw PicturePackError(label + ": record at " + std::to_string(entry.position) + " of " +
                           std::to_string(entry.size) + " bytes lies outside the file of " +
                           std::to_string(fileSize) + " bytes");
}

}  // namespace

std::string PicturePack::NameOf(std::string_view fileName, std::string_view origin) {
  auto dot = fileName.find('.');
  if (dot == std::string_view::npos)
    throw PicturePackError(std::string(origin) + ": name \"" + std::string(fileName) + "\" has no \".\"");
  return std::string(fileName.substr(0, dot));
}

// Expects the stream to stand at the start of the pack, and leaves it just after the index when
// all goes well.
void PicturePack::ReadIndex(std::istream& in, std::string_view origin,
                            const std::function<void(const PicturePackEntry&)>& onEntry) {
  std::uint8_t countBytes[kCountSize];
  if (!in.read(reinterpret_cast<char*>(countBytes), kCountSize))
    throw PicturePackError(std::string(origin) + ": truncated index (no entry count)");
  std::size_t count = U16(countBytes);
  std::vector<std::uint8_t> entries(count * kEntrySize);
  in.read(reinterpret_cast<char*>(entries.data()), static_cast<std::streamsize>(entries.size()));
  // A short read is judged by the bytes that arrived, and a partial entry is dropped. With 3
  // entries announced and 70 bytes present, 70 / 32 gives 2: entries 0 and 1 are handed over, then
  // the error names entry 2.
  auto complete = static_cast<std::size_t>(in.gcount()) / kEntrySize;
  for (std::size_t k = 0; k < complete; ++k) onEntry(ParseEntry(entries.data() + k * kEntrySize, k, origin));
  if (complete < count)
    throw PicturePackError(EntryLabel(origin, complete) + ": truncated index (" + std::to_string(count) +
                           " entries announced, " + std::to_string(complete) + " present)");
}

std::vector<PicturePackEntry> PicturePack::ReadIndex(std::istream& in, std::string_view origin) {
  std::vector<PicturePackEntry> entries;
  // A fault part way through throws out of this call, so the entries collected so far are lost
  // here, unlike with the callback form.
  ReadIndex(in, origin, [&](const PicturePackEntry& entry) { entries.push_back(entry); });
  return entries;
}

std::vector<PicturePackEntry> PicturePack::ParseIndex(std::span<const std::uint8_t> bytes, std::string_view origin) {
  if (bytes.size() < kCountSize) throw PicturePackError(std::string(origin) + ": truncated index (no entry count)");
  std::size_t count = U16(bytes.data());
  // Bounded by both the announced count and the bytes present, so no entry is parsed past the end.
  // Bytes after the index are ignored, which lets ParsePictures pass the whole pack.
  std::size_t complete = std::min(count, (bytes.size() - kCountSize) / kEntrySize);
  std::vector<PicturePackEntry> entries;
  entries.reserve(complete);
  for (std::size_t k = 0; k < complete; ++k)
    entries.push_back(ParseEntry(bytes.data() + kCountSize + k * kEntrySize, k, origin));
  if (complete < count)
    throw PicturePackError(EntryLabel(origin, complete) + ": truncated index (" + std::to_string(count) +
                           " entries announced, " + std::to_string(complete) + " present)");
  return entries;
}

PictureRecord PicturePack::ReadRecord(std::istream& in, std::uint64_t fileSize, const PicturePackEntry& entry,
                                      std::string_view origin) {
  // Comes before the buffer is sized, so a damaged size field cannot ask for more memory than
  // fileSize.
  CheckRecordPlace(entry, fileSize, origin);
  // An earlier short read may have left the fail bit set, and seekg does nothing on a failed
  // stream.
  in.clear();
  in.seekg(entry.position);
  std::uint8_t header[kRecordHeaderSize];
  if (!in.read(reinterpret_cast<char*>(header), kRecordHeaderSize))
    throw PicturePackError(std::string(origin) + ": entry " + entry.name + ": cannot read the record header");
  PictureRecord record = ParseHeader(header);
  // Cannot go below zero, as the place check has refused sizes under 10. A size of exactly 10
  // gives an empty record.
  record.data.resize(static_cast<std::size_t>(entry.size) - kRecordHeaderSize);
  if (!in.read(reinterpret_cast<char*>(record.data.data()), static_cast<std::streamsize>(record.data.size())))
    throw PicturePackError(std::string(origin) + ": entry " + entry.name + ": record cut short");
  return record;
}

PictureRecord PicturePack::ParseRecord(std::span<const std::uint8_t> pack, const PicturePackEntry& entry,
                                       std::string_view origin) {
  CheckRecordPlace(entry, pack.size(), origin);
  const std::uint8_t* p = pack.data() + entry.position;
  PictureRecord record = ParseHeader(p);
  // The data is copied, so the record stays valid after the pack's bytes are gone.
  record.data.assign(p + kRecordHeaderSize, p + entry.size);
  return record;
}

void PicturePack::CheckRecordSize(const PictureRecord& record, const PicturePackEntry& entry,
                                  std::string_view origin) {
  std::string label = std::string(origin) + ": entry " + entry.name;
  auto format = engine::TextureFormats::FromCode(record.formatCode);
  if (!format) throw PicturePackError(label + ": unknown texture format code " + std::to_string(record.formatCode));
  // The size is limited before LevelSize is asked, so that it only gets positive values up to
  // 16384.
  if (record.width <= 0 || record.height <= 0 || record.width > 16384 || record.height > 16384)
    throw PicturePackError(label + ": picture size " + std::to_string(record.width) + " x " +
                           std::to_string(record.height) + " is outside 1..16384");
  auto needed = engine::TextureFormats::LevelSize(*format, record.width, record.height);
  // A format for which LevelSize gives no answer passes without a length check. Otherwise the
  // length must match exactly; surplus bytes are refused too.
  if (needed && record.data.size() != *needed)
    throw PicturePackError(label + ": record holds " + std::to_string(record.data.size()) + " bytes, " +
                           std::string(engine::TextureFormats::Name(*format)) + " " + std::to_string(record.width) +
                           " x " + std::to_string(record.height) + " needs " + std::to_string(*needed));
}

std::vector<PicturePackPicture> PicturePack::ParsePictures(std::span<const std::uint8_t> pack,
                                                          std::string_view origin) {
  std::vector<PicturePackPicture> pictures;
  for (auto& entry : ParseIndex(pack, origin)) {
    auto record = ParseRecord(pack, entry, origin);
    CheckRecordSize(record, entry, origin);
    // The moves come last, since both checks above still read the entry and the record.
    pictures.push_back({std::move(entry), std::move(record)});
  }
  return pictures;
}

void PicturePack::CheckFileName(std::string_view fileName) {
  // Counts bytes, not characters. A name of exactly 23 bytes fits and is stored without a
  // terminating zero.
  if (fileName.size() > kNameBytes)
    throw PicturePackError("picture name \"" + std::string(fileName) + "\" is longer than " +
                           std::to_string(kNameBytes) + " bytes");
  // The search for a dot comes first and fails on an empty name, so front() is never called on
  // one.
  if (fileName.find('.') == std::string_view::npos || fileName.front() == '.')
    throw PicturePackError("picture name \"" + std::string(fileName) + "\" has no name before a \".\"");
  // ParseEntry stops at the first zero byte, so such a name would come back shortened.
  if (fileName.find('\0') != std::string_view::npos)
    throw PicturePackError("picture name \"" + std::string(fileName) + "\" holds a NUL byte");
}

std::vector<std::uint8_t> PicturePack::Write(const std::vector<Input>& pictures) {
  if (pictures.size() > 0xFFFF)
    throw PicturePackError("a picture pack holds at most 65535 pictures, not " + std::to_string(pictures.size()));
  std::set<std::string> names;
  for (const Input& picture : pictures) {
    CheckFileName(picture.fileName);
    // Compared without what follows the first dot, so "lamp.png" and "lamp.jpg" clash.
    if (!names.insert(NameOf(picture.fileName, "picture pack")).second)
      throw PicturePackError("two pictures are named \"" + NameOf(picture.fileName, "picture pack") + "\"");
  }
  std::vector<std::uint8_t> out;
  PutU16(out, static_cast<unsigned>(pictures.size()));
  // Records begin right after the index. For two pictures that is 2 + 2 * 32 = 66; if the first
  // holds 100 data bytes, its size is 110 and the second starts at 176.
  std::uint64_t position = kCountSize + kEntrySize * pictures.size();
  for (const Input& picture : pictures) {
    std::uint64_t size = kRecordHeaderSize + picture.record.data.size();
    // Positions and sizes are stored as int32, so the end of each record must stay within
    // 0x7FFFFFFF. This is tested before either is narrowed.
    if (position + size > 0x7FFFFFFF) throw PicturePackError("picture pack would pass 2 GiB at " + picture.fileName);
    out.push_back(static_cast<std::uint8_t>(picture.fileName.size()));
    std::size_t nameStart = out.size();
    // Growing by the full 23 bytes zero-pads the name and keeps the entry at 32 bytes.
    out.resize(nameStart + kNameBytes, 0);
    std::memcpy(out.data() + nameStart, picture.fileName.data(), picture.fileName.size());
    PutI32(out, static_cast<std::int32_t>(position));
    PutI32(out, static_cast<std::int32_t>(size));
    position += size;
  }
  // Must visit the pictures in the order of the loop above, with nothing written in between, or
  // the stored positions would miss their records. Record data is taken as given; it is not
  // compared with format, width and height here.
  for (const Input& picture : pictures) {
    PutU16(out, static_cast<unsigned>(static_cast<std::uint16_t>(picture.record.formatCode)));
    PutI32(out, picture.record.width);
    PutI32(out, picture.record.height);
    out.insert(out.end(), picture.record.data.begin(), picture.record.data.end());
  }
  return out;
}

}  // namespace qz
