#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace qz {

class ZSourceData;

// Writes resource packs: each member compressed into its own LZ4 stream,
// behind a header of member records. Also the readers and writers of the
// pack's little-endian fields. (The members are LZ4 streams, not zlib.)
class ZlibFilesPack {
 public:
  // The largest header a pack may have: the reader's header buffer.
  static constexpr std::int32_t MAX_INFO_SIZE = 10240;

  // Writes the pack to savepath (replacing any file there) and returns its
  // length. Throws CompressError "ZlibFilesPack infos size not match" when the
  // header would not fit in MAX_INFO_SIZE bytes; nothing is written then.
  static std::int64_t GeneratePack(const std::filesystem::path& savepath, std::vector<ZSourceData>& zsrc);

  // Readers throw CompressError when the field runs past the end of data.
  static std::uint16_t readword(std::span<const std::uint8_t> data, std::size_t off);
  static std::int32_t readint(std::span<const std::uint8_t> data, std::size_t off);
  // A 16-bit byte count followed by that many UTF-8 bytes.
  static std::string readstr(std::span<const std::uint8_t> data, std::size_t off);

  static void writeword(std::vector<std::uint8_t>& out, std::uint32_t value);  // low 16 bits
  static void writeint(std::vector<std::uint8_t>& out, std::int32_t value);
  static void writestr(std::vector<std::uint8_t>& out, const std::string& text);
};

}  // namespace qz
