// The version listings of the update server: any text either gives one pair
// per array element or nothing, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "resources/VersionListing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string body(reinterpret_cast<const char*>(data), size);
  auto versions = qz::VersionListing::ReadPairs(body, "fuzz", "ExeVer", "DataVer");
  auto platforms = qz::VersionListing::ReadPairs(body, "fuzz", "Platform", "Url");
  // Both read the same array, so they agree on its length when both accept it.
  if (versions && platforms && versions->size() != platforms->size()) std::abort();
  return 0;
}
