#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// A list line that cannot be used: too few fields, a size that is not a
// number, or a path that would leave the data folder.
class PackedListError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Which of the update server's two "|"-separated list kinds a line is from.
enum class EPackedListKind {
  Data,   // path | MD5 | size
  Image,  // path | MD5 | decompressed size | ".lz4" size
};

// One parsed line of a data or picture list.
struct PackedListLine {
  std::string path;              // field 1 as written: server addresses and record keys use it
  std::string localName;         // field 1 without surrounding blanks: the name below the data folder
  std::string md5;               // field 2 without surrounding blanks
  std::int32_t size = 0;         // field 3: the file's (decompressed) length
  std::int32_t packedSize = 0;   // field 4, picture lists only: the ".lz4" length
};

// The text formats of the data and picture lists.
class RMSPackedLoadList {
 public:
  // Parses a non-empty line; throws PackedListError saying which field is wrong.
  static PackedListLine ParseLine(std::string_view line, EPackedListKind kind);
  // A decimal 32-bit signed number with blanks around it; throws PackedListError.
  static std::int32_t ParseSize(std::string_view field, std::string_view what);
};

}  // namespace qz
