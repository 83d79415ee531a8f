#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qz {

// The version listings of the update server: "ResourcePath_ANDROID.dat"
// (ExeVer, DataVer) and "APP_DownloadPath.dat" (Platform, Url), each a JSON
// array of objects with two text members.
class VersionListing {
 public:
  using Pairs = std::vector<std::pair<std::string, std::string>>;

  // The two members of every element, in order; a missing or null member
  // reads as "". Nullopt, with the reason logged after address, when the
  // body does not have that shape.
  static std::optional<Pairs> ReadPairs(const std::string& body, const std::string& address, const char* first,
                                        const char* second);
};

}  // namespace qz
