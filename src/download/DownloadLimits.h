#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace engine {
class WebRequest;
}

namespace qz {

// The bounds of what the update server may hand the client, by kind of file.
// A listed file is bounded by its listed size; what its list gives no size
// for is bounded here. Set from the settings file (ClientSettings).
struct DownloadLimits {
  static constexpr std::uint64_t kMiB = 1024 * 1024;

  // Version listings, script lists, data and picture lists, bundle lists.
  std::uint64_t maxListingBytes = 4 * kMiB;
  // A script: the script list gives no size.
  std::uint64_t maxScriptBytes = 16 * kMiB;
  // One line of a "|"-separated list, and one part of a listed name.
  std::size_t maxListLineBytes = 4096;
  std::size_t maxNamePartBytes = 255;
  // A body of the scripts' own requests (DownloadText, DownloadFile,
  // SendSite, pictures, ...): their files have no list.
  std::uint64_t maxRequestBytes = 64 * kMiB;
  // The whole transfer of a listing, and of a request that blocks the frame.
  int listingTimeoutSeconds = 60;
  int requestTimeoutSeconds = 120;
  // The whole transfer of one file of the framework's file-list update.
  int fileDownloadTimeoutSeconds = 120;

  static DownloadLimits& Current();

  // A GET of a listing or list, bounded as above (not sent yet).
  static std::shared_ptr<engine::WebRequest> GetListing(std::string address);

  // Why a list line or a listed name passes these bounds; empty when it does not.
  std::string CheckLine(std::string_view line) const;
  std::string CheckName(std::string_view name) const;
};

}  // namespace qz
