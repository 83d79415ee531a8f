#pragma once

#include <chrono>
#include <string>

namespace qz {

// Local date and time as an OLE Automation date: days since 30 December 1899
// (local time), with the time of day as the fraction.
class OleAutomationDate {
 public:
  static double FromTimePoint(std::chrono::system_clock::time_point when);
  // The default text form of the number: up to 15 significant digits, no
  // trailing zeros ("46014.5", "46014.7512345679").
  static std::string ToText(double date);
  // "?" and the text of the engine's current local time: appended to every
  // update-server address so that no cache answers in the server's place.
  static std::string CacheBreakingQuery();
};

}  // namespace qz
