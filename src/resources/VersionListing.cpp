/*
 * Turns a JSON listing into pairs of text, all or nothing: the first problem found stops the loop,
 * is logged with the address, and discards the pairs read so far.
 */
#include "resources/VersionListing.h"

#include <nlohmann/json.hpp>

#include "engine/Debug.h"

namespace qz {

std::optional<VersionListing::Pairs> VersionListing::ReadPairs(const std::string& body, const std::string& address,
                                                               const char* first, const char* second) {
  // The false turns exceptions off, so malformed text gives a discarded value that the next line
  // tests.
  auto parsed = nlohmann::json::parse(body, nullptr, false);
  std::string problem;
  if (parsed.is_discarded()) problem = "not JSON";
  else if (!parsed.is_array()) problem = "not a JSON array";
  Pairs pairs;
  for (std::size_t i = 0; problem.empty() && i < parsed.size(); ++i) {
    const auto& element = parsed[i];
    // Tells two cases apart: "" for a missing or null member, nullopt for one of another type,
    // such as a number.
    auto text = [&](const char* member) -> std::optional<std::string> {
      if (!element.contains(member) || element[member].is_null()) return std::string();
      if (!element[member].is_string()) return std::nullopt;
      return element[member].get<std::string>();
    };
    // Both stay empty for an element that is no object, so it fails the same test as a wrong
    // member.
    std::optional<std::string> a, b;
    if (element.is_object()) {
      a = text(first);
      b = text(second);
    }
    if (!a || !b) {
      problem = "element " + std::to_string(i) + " is not an object with text members \"" + first + "\" and \"" +
                second + "\"";
      break;
    }
    pairs.emplace_back(*a, *b);
  }
  if (!problem.empty()) {
    engine::Debug::LogError("Cannot read " + address + " : " + problem);
    return std::nullopt;
  }
  return pairs;
}

}  // namespace qz
