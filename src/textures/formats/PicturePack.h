#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A picture pack (or one of its records) that cannot be read or written; the
// message names the pack, the entry and what is wrong.
class PicturePackError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One index entry of a picture pack.
struct PicturePackEntry {
  std::string fileName;     // the stored file name ("lamp.png")
  std::string name;         // the picture's name: the file name before its first "."
  std::int32_t position = 0;  // absolute offset of the record in the pack
  std::int32_t size = 0;      // length of the record, header included
};

// One picture record: a header and the raw level-0 texture bytes.
struct PictureRecord {
  int formatCode = 0;  // the engine's texture format numbering
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> data;
};

// One entry of a pack with its record.
struct PicturePackPicture {
  PicturePackEntry entry;
  PictureRecord record;
};

// The GPU-ready picture packs ("*.jmg" opaque, "*.pmg" with alpha),
// little-endian:
//
//   0        u16  entry count N
//   2+32k    u8   length of the stored name (ignored when reading)
//   3+32k    23   file name, UTF-8, zero padded
//   26+32k   i32  position of the record
//   30+32k   i32  size of the record
//
//   record:  i16 format code, i32 width, i32 height, then size - 10 bytes
class PicturePack {
 public:
  static constexpr std::size_t kCountSize = 2;
  static constexpr std::size_t kEntrySize = 32;
  static constexpr std::size_t kNameBytes = 23;
  static constexpr std::size_t kRecordHeaderSize = 10;

  // Reads the index from the start of a pack, handing over each entry as it
  // is read; throws PicturePackError at the first fault (a truncated index,
  // a name without "."), so the entries before it have been handed over.
  static void ReadIndex(std::istream& in, std::string_view origin,
                        const std::function<void(const PicturePackEntry&)>& onEntry);
  static std::vector<PicturePackEntry> ReadIndex(std::istream& in, std::string_view origin);
  static std::vector<PicturePackEntry> ParseIndex(std::span<const std::uint8_t> bytes, std::string_view origin);

  // The picture's name of a stored file name; throws for a name without ".".
  static std::string NameOf(std::string_view fileName, std::string_view origin);

  // Reads the record of an entry; fileSize bounds what may be read. Throws
  // when the record lies outside the file or is shorter than its header.
  static PictureRecord ReadRecord(std::istream& in, std::uint64_t fileSize, const PicturePackEntry& entry,
                                  std::string_view origin);
  static PictureRecord ParseRecord(std::span<const std::uint8_t> pack, const PicturePackEntry& entry,
                                   std::string_view origin);
  // Throws when the record's bytes are not what its format and size need.
  static void CheckRecordSize(const PictureRecord& record, const PicturePackEntry& entry, std::string_view origin);
  // Every entry of a whole pack with its record, all checked as above before
  // any is handed back: throws at the first fault.
  static std::vector<PicturePackPicture> ParsePictures(std::span<const std::uint8_t> pack, std::string_view origin);

  // One picture to write.
  struct Input {
    std::string fileName;
    PictureRecord record;
  };
  // The bytes of a pack; throws for a file name of more than 23 bytes or
  // without ".", two pictures of one name, or more than 65535 pictures.
  static std::vector<std::uint8_t> Write(const std::vector<Input>& pictures);
  static void CheckFileName(std::string_view fileName);
};

}  // namespace qz
