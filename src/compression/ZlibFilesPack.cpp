/*
 * Builds a pack in memory order: GeneratePack compresses each source, sums the record sizes into
 * the header length, then writes the header and the streams in the order of their records. Records
 * hold no offsets, so a stream's position is infosSize plus the cmpSize of the members before it.
 * The field helpers fix the byte order for both directions.
 */
#include "compression/ZlibFilesPack.h"

#include "compression/ByteSink.h"
#include "compression/CompressError.h"
#include "compression/ZFileInfo.h"
#include "compression/ZPackHeader.h"
#include "compression/ZSourceData.h"

namespace qz {
namespace {

void RequireBytes(std::span<const std::uint8_t> data, std::size_t off, std::size_t count, const char* field) {
  // off is compared first because data.size() - off would wrap around if off were larger.
  if (off > data.size() || data.size() - off < count) {
    throw CompressError(std::string("pack ") + field + " at offset " + std::to_string(off) + " runs past the end (" +
                        std::to_string(data.size()) + " bytes)");
  }
}

}  // namespace

std::uint16_t ZlibFilesPack::readword(std::span<const std::uint8_t> data, std::size_t off) {
  RequireBytes(data, off, 2, "16-bit field");
  return static_cast<std::uint16_t>(data[off] | (data[off + 1] << 8));
}

std::int32_t ZlibFilesPack::readint(std::span<const std::uint8_t> data, std::size_t off) {
  RequireBytes(data, off, 4, "32-bit field");
  // Each byte is widened to unsigned first: as an int, a top byte of 0x80 or more would be shifted
  // into the sign bit.
  std::uint32_t value = static_cast<std::uint32_t>(data[off]) | static_cast<std::uint32_t>(data[off + 1]) << 8 |
                        static_cast<std::uint32_t>(data[off + 2]) << 16 | static_cast<std::uint32_t>(data[off + 3]) << 24;
  return static_cast<std::int32_t>(value);
}

std::string ZlibFilesPack::readstr(std::span<const std::uint8_t> data, std::size_t off) {
  std::size_t length = readword(data, off);
  RequireBytes(data, off + 2, length, "name");
  return std::string(reinterpret_cast<const char*>(data.data() + off + 2), length);
}

void ZlibFilesPack::writeword(std::vector<std::uint8_t>& out, std::uint32_t value) {
  out.push_back(static_cast<std::uint8_t>(value));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void ZlibFilesPack::writeint(std::vector<std::uint8_t>& out, std::int32_t value) {
  auto bits = static_cast<std::uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

void ZlibFilesPack::writestr(std::vector<std::uint8_t>& out, const std::string& text) {
  writeword(out, static_cast<std::uint32_t>(text.size()));
  out.insert(out.end(), text.begin(), text.end());
}

std::int64_t ZlibFilesPack::GeneratePack(const std::filesystem::path& savepath, std::vector<ZSourceData>& zsrc) {
  // The 8 covers the two leading integers; names of 3 and 5 bytes give 8 + 13 + 15 = 36.
  std::int64_t infosSize = 8;
  std::vector<ZFileInfo> infos;
  infos.reserve(zsrc.size());
  for (ZSourceData& source : zsrc) {
    source.compress();
    infos.push_back(source.getinfo());
    infosSize += static_cast<std::int64_t>(infos.back().getsavedsize());
  }

  // This bound also keeps the later narrowing exact: at most 1023 records fit, and no name can
  // outgrow its 16-bit length.
  if (infosSize > MAX_INFO_SIZE) throw CompressError("ZlibFilesPack infos size not match");
  std::vector<std::uint8_t> header;
  writeint(header, static_cast<std::int32_t>(infosSize));
  writeint(header, static_cast<std::int32_t>(zsrc.size()));
  for (const ZFileInfo& info : infos) info.Save(header);
  if (static_cast<std::int64_t>(header.size()) != infosSize) throw CompressError("ZlibFilesPack infos size not match");

  // The file is opened only after compression and the header checks have succeeded, so their
  // exceptions leave savepath alone.
  FileSink file = FileSink::Unique(savepath);
  file.Write(header);
  for (const ZSourceData& source : zsrc) file.Write(source.cmpdata);
  std::int64_t length = static_cast<std::int64_t>(file.length());
  file.Commit();
  return length;
}

}  // namespace qz
