/*
 * Turns a time into a local day count, prints it and puts "?" before it for use in an address.
 */
#include "resources/OleAutomationDate.h"

#include <cstdio>
#include <ctime>

#include "engine/Time.h"

namespace qz {
namespace {

// Days from 30 December 1899 to 1 January 1970.
constexpr double kUnixEpochAsOleDate = 25569.0;
constexpr double kSecondsPerDay = 86400.0;

}  // namespace

double OleAutomationDate::FromTimePoint(std::chrono::system_clock::time_point when) {
  using namespace std::chrono;
  auto sinceEpoch = duration_cast<microseconds>(when.time_since_epoch());
  // Whole seconds serve only to look up the UTC offset; the fraction stays in sinceEpoch.
  std::time_t whole = static_cast<std::time_t>(duration_cast<seconds>(sinceEpoch).count());
  std::tm local{};
  localtime_r(&whole, &local);
  // At UTC+8 this adds 28800 seconds, so local noon on 1 January 1970 becomes 25569.5.
  double localSeconds = static_cast<double>(sinceEpoch.count()) / 1e6 + static_cast<double>(local.tm_gmtoff);
  return kUnixEpochAsOleDate + localSeconds / kSecondsPerDay;
}

std::string OleAutomationDate::ToText(double date) {
  char text[64];
  // Five digits for the day leave ten for the fraction, steps of about 9 microseconds.
  std::snprintf(text, sizeof text, "%.15G", date);
  return text;
}

std::string OleAutomationDate::CacheBreakingQuery() { return "?" + ToText(FromTimePoint(engine::Time::Now())); }

}  // namespace qz
