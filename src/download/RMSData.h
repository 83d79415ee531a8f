#pragma once

#include <string>
#include <string_view>

namespace qz {

class RMSData {
 public:
  // Cuts path at the last occurrence of chkstr. kind >= 0: the rest starting
  // kind characters after the occurrence (path unchanged when chkstr is absent
  // or at position 0). kind < 0: the part before it (empty when absent or at 0).
  static std::string GetSubString(std::string_view path, std::string_view chkstr, int kind);
};

}  // namespace qz
