/*
 * Keeps the one process-wide set of download bounds, applies it to listing requests before they
 * are sent, and reports an oversized line or name part as a reason text.
 */
#include "download/DownloadLimits.h"

#include "engine/WebRequest.h"

namespace qz {

DownloadLimits& DownloadLimits::Current() {
  static DownloadLimits limits;
  return limits;
}

std::shared_ptr<engine::WebRequest> DownloadLimits::GetListing(std::string address) {
  auto request = engine::WebRequest::Get(std::move(address));
  request->set_maxBodyBytes(Current().maxListingBytes);
  request->set_timeout(Current().listingTimeoutSeconds);
  return request;
}

std::string DownloadLimits::CheckLine(std::string_view line) const {
  if (line.size() <= maxListLineBytes) return {};
  return "the line is " + std::to_string(line.size()) + " bytes long, more than the bound of " +
         std::to_string(maxListLineBytes);
}

std::string DownloadLimits::CheckName(std::string_view name) const {
  std::size_t start = 0;
  // The <= lets a trailing slash yield a last, empty part: for "a/" start reaches 2, checks length
  // 0, then becomes 3 and ends the loop.
  while (start <= name.size()) {
    std::size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (end - start > maxNamePartBytes)
      return "a part of the name is " + std::to_string(end - start) + " bytes long, more than the bound of " +
             std::to_string(maxNamePartBytes);
    start = end + 1;
  }
  return {};
}


}  // namespace qz
