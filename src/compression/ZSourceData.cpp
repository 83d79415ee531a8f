/*
 * Turns a member's content into its LZ4 stream and then its record; compress must run before
 * getinfo, which takes cmpSize from cmpdata as it stands.
 */
#include "compression/ZSourceData.h"

#include <limits>

#include "compression/ByteSink.h"
#include "compression/CompressError.h"
#include "compression/LZ4StreamWriter.h"

namespace qz {

void ZSourceData::compress() {
  MemorySink sink;
  LZ4StreamWriter writer(sink);
  writer.Write(data);
  writer.Flush();
  cmpdata = std::move(sink.bytes());
}

ZFileInfo ZSourceData::getinfo() const {
  // Checked before the casts below, so neither length can turn negative.
  constexpr std::size_t limit = std::numeric_limits<std::int32_t>::max();
  if (data.size() > limit || cmpdata.size() > limit) {
    throw CompressError("pack member " + name + " is too large (" + std::to_string(data.size()) + " bytes)");
  }
  ZFileInfo info;
  info.name = name;
  info.cmpSize = static_cast<std::int32_t>(cmpdata.size());
  info.rawSize = static_cast<std::int32_t>(data.size());
  return info;
}

}  // namespace qz
