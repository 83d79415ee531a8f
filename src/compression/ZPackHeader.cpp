/*
 * Parses the start of a pack into member records, keeping apart a buffer that is still too short
 * and a header that is malformed.
 */
#include "compression/ZPackHeader.h"

#include <algorithm>

#include "compression/CompressError.h"
#include "compression/ZlibFilesPack.h"

namespace qz {

std::optional<std::vector<ZFileInfo>> ZPackHeader::ReadInfos(std::span<const std::uint8_t> data, int off, int len) {
  complete_ = false;
  if (len <= 7 || off < 0 || data.size() < static_cast<std::size_t>(off) + static_cast<std::size_t>(len)) {
    return std::nullopt;
  }
  auto bytes = data.subspan(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
  infosSize = ZlibFilesPack::readint(bytes, 0);
  fileNum = ZlibFilesPack::readint(bytes, 4);
  if (len < infosSize) return std::nullopt;
  // Set before the remaining checks, so an empty result with complete() true means more bytes will
  // not help.
  complete_ = true;
  if (infosSize < 8 || fileNum < 0) return std::nullopt;

  auto header = bytes.first(static_cast<std::size_t>(infosSize));
  std::vector<ZFileInfo> infos;
  // fileNum is unchecked input: a record takes at least 10 bytes, so a 108-byte header reserves at
  // most 10.
  infos.reserve(std::min<std::size_t>(static_cast<std::size_t>(fileNum), header.size() / 10));
  std::size_t position = 8;
  try {
    for (std::int32_t index = 0; index < fileNum; ++index) {
      ZFileInfo info;
      position += info.Load(header, position);
      infos.push_back(std::move(info));
    }
  } catch (const CompressError&) {
    return std::nullopt;
  }
  return infos;
}

}  // namespace qz
