/*
 * Converts a member record to and from pack bytes; Load and Save must keep the same field order.
 */
#include "compression/ZFileInfo.h"

#include "compression/ZlibFilesPack.h"

namespace qz {

std::size_t ZFileInfo::Load(std::span<const std::uint8_t> data, std::size_t off) {
  name = ZlibFilesPack::readstr(data, off);
  // With off 8 and a 5-byte name, cmpSize is at 15, rawSize at 19.
  std::size_t position = off + 2 + name.size();
  cmpSize = ZlibFilesPack::readint(data, position);
  rawSize = ZlibFilesPack::readint(data, position + 4);
  return getsavedsize();
}

void ZFileInfo::Save(std::vector<std::uint8_t>& out) const {
  ZlibFilesPack::writestr(out, name);
  ZlibFilesPack::writeint(out, cmpSize);
  ZlibFilesPack::writeint(out, rawSize);
}

}  // namespace qz
