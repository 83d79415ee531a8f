// The data and picture lists and the local record: any bytes parse without
// a crash, and a parsed line never names a path outside the data folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "download/RMSPackedLoadList.h"
#include "download/RMSPackedLoadRecord.h"
#include "engine/SafePath.h"
#include "engine/TextTools.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  for (std::string_view line : engine::TextTools::SplitLines(text)) {
    if (line.empty()) continue;
    for (qz::EPackedListKind kind : {qz::EPackedListKind::Data, qz::EPackedListKind::Image}) {
      try {
        qz::PackedListLine parsed = qz::RMSPackedLoadList::ParseLine(line, kind);
        if (!engine::SafePath::IsSafeRelative(parsed.localName)) std::abort();
      } catch (const qz::PackedListError&) {
      }
    }
  }
  qz::RMSPackedLoadRecord record = qz::RMSPackedLoadRecord::Parse(text);
  if (qz::RMSPackedLoadRecord::Parse(record.Text()).Text() != record.Text()) std::abort();
  return 0;
}
