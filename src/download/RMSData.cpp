/*
 * Cuts a path at the last match of a marker text.
 */
#include "download/RMSData.h"

namespace qz {

std::string RMSData::GetSubString(std::string_view path, std::string_view chkstr, int kind) {
  std::size_t at = path.rfind(chkstr);
  bool found = at != std::string_view::npos && at != 0;
  if (kind >= 0) {
    if (!found) return std::string(path);
    // Counted from the start of the match: "a/b.txt" cut at "/" gives "b.txt" for 1 and "/b.txt"
    // for 0.
    std::size_t start = at + static_cast<std::size_t>(kind);
    if (start >= path.size()) return {};
    return std::string(path.substr(start));
  }
  if (!found) return {};
  return std::string(path.substr(0, at));
}

}  // namespace qz
